#pragma once
// LogOperacoes, in the station folder: every operator action, whoever asked and from whatever face
// of the program, so a price, a block, a totalizer, the clock or the interval can be traced to a
// person. Two lines for each action: its request, written before anything reaches a pump or the
// database (an action whose request line cannot be written is not done), and its outcome, with the
// same request number. One fixed layout, ten fields separated by " | ":
//
//   09/12/2025 14:03:28 | 12 | pedido | maria | :1.42 (linkorctl) | preço | 03 | 03: 5,899 → 6,100 | - | 5d1c…
//   09/12/2025 14:03:29 | 12 | resultado | maria | :1.42 (linkorctl) | preço | 03 | 03: 5,899 → 6,100 | ok | 9a07…
//
// date and long time of the line; the request number, which goes on from the file's last line
// across restarts; "pedido" or "resultado"; the user; the client: the caller's unique name on the
// bus and, when the bus tells its process, its program in brackets; "janela" for the window's own
// engine; the action ("preço", "bloqueia", "libera", "bloqueia e
// libera", "lê encerrantes", "grava encerrantes", "captura", "relógio", "intervalo", "reenvia
// diário"); the station's nozzle codes, ", " between them ("-" for none); in the request what is
// asked, in the outcome what changed, before → after, "; " between nozzles; the result, "-" in the
// request: "ok" when every part succeeded, "parcial: " when some part did and some did not,
// "falhou: " when nothing was done, each followed by the operator's message; the chain's hash (see
// CadeiaLog.h): `linkorctl verifica-log` checks it. Inside a field a backslash is written "\\",
// a "|" "\x7c" and every control character "\xNN" (or "\uNNNN"), so a line is always one line of
// ten fields; an empty field is "-". Lines of the older six-field layout may stand before the first
// chained line, which then starts its chain afresh.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TContexto;
struct TConfiguracaoRegional;

// Who asks for an action, and through which client.
struct TSolicitante {
    QString Usuario;
    QString Cliente;
    TSolicitante(QString usuario = {}, QString cliente = QStringLiteral("janela"))
        : Usuario(std::move(usuario)), Cliente(std::move(cliente))
    {
    }
    TSolicitante(const char* usuario) : TSolicitante(QString::fromUtf8(usuario)) {}
};

struct TOperacaoRegistrada {
    QString Usuario;
    QString Cliente;
    QString Acao;
    QStringList Bicos;
    QString Mudanca;   // "antes → depois", per nozzle where it is per nozzle
    QString Resultado; // "ok", "parcial: ...", "falhou: ..."; empty in the request
    qint64 Numero = 0; // the request number, set when the request is written
};

enum class TTipoLinhaOperacao { Pedido, Resultado };

// A field as it is written: escaped, trimmed, "-" when empty.
QString CampoOperacao(const QString& texto);
// The line without its hash field.
QString MontaLinhaOperacao(const QDateTime& momento, TTipoLinhaOperacao tipo, const TOperacaoRegistrada& operacao,
                           const TConfiguracaoRegional& regional);
// What TLogArquivo writes for LogOperacoes: the line chained to the file's last line.
QString CompletaLinhaOperacao(const QString& ultima, const QString& linha);

// The copy of a line in the system journal: "NAME=value" fields (MESSAGE the line without its hash,
// PRIORITY, LINKOR_PEDIDO, LINKOR_TIPO, LINKOR_USUARIO, LINKOR_CLIENTE, LINKOR_ACAO, LINKOR_BICOS,
// LINKOR_MUDANCA, and LINKOR_RESULTADO in the outcome), values escaped as in the file. Every line
// is copied there, written to the file or not; a journal that does not answer is no fault.
QList<QByteArray> CamposJornalOperacao(TTipoLinhaOperacao tipo, const TOperacaoRegistrada& operacao,
                                        const QString& linha);

// On the engine's thread, before the action: numbers the request and writes its line. Raises EErro
// when it cannot be written; the action must then not run (its line is kept, with an outcome line
// saying it was not done, and both are written when the file accepts).
void RegistraPedido(TContexto& contexto, TOperacaoRegistrada& operacao);
// After the action: its outcome line (a line that cannot be written is kept and written later).
// Never raises: returns the warning when the line could not be written (empty when it was), after
// trying to say so in the error log. The action's own outcome is never changed by it.
QString RegistraOperacao(TContexto& contexto, const TOperacaoRegistrada& operacao);

// The parts of a result.
inline const QString kResultadoOk = QStringLiteral("ok");
inline QString ResultadoParcial(const QString& texto) { return QStringLiteral("parcial: ") + texto; }
inline QString ResultadoFalhou(const QString& texto) { return QStringLiteral("falhou: ") + texto; }
