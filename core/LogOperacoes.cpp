/*
 * Builds each operator action's request and outcome lines, numbers the requests, and appends both
 * lines to LogOperacoes in the executable's folder through the context's TLogArquivo. Every line
 * is first sent to the system journal, so the journal gets its copy even when the file write
 * fails. RegistraPedido reads the last request number from the file once, keeps it in the context,
 * and raises when its line cannot be written, so the caller does not run the action.
 * RegistraOperacao writes the outcome and returns a warning instead of raising. CampoOperacao
 * escapes every field, so a "|" in user text can never split a line into extra fields.
 */
#include "LogOperacoes.h"

#include "CadeiaLog.h"
#include "Contexto.h"
#include "Erro.h"
#include "Regional.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <sys/uio.h>
#include <systemd/sd-journal.h>

namespace {

// NumeroDaLinha splits lines on this separator. CampoOperacao writes any "|" as "\x7c", so the
// separator never appears inside a field.
const QString kSeparador = QStringLiteral(" | ");

QString CaminhoLog(TContexto& contexto)
{
    return contexto.Relogio().PastaExecutavel() + QStringLiteral("LogOperacoes");
}

QString Hex(char32_t codigo, int digitos)
{
    return QString::number(static_cast<uint>(codigo), 16).rightJustified(digitos, QLatin1Char('0'));
}

// The request number of a line of this layout; 0 for any other line.
qint64 NumeroDaLinha(const QString& linha)
{
    // A chained line has ten fields: the nine from MontaLinhaOperacao plus the hash. A line of the
    // older six-field layout, or any other line, gives 0.
    const QStringList campos = linha.split(kSeparador);
    if (campos.size() != 10)
        return 0;
    const QByteArray texto = campos[1].toLatin1();
    qint64 numero = 0;
    // The whole field must parse. "12" gives 12, while "12a" or an empty field gives 0.
    const auto [fim, erro] = std::from_chars(texto.constData(), texto.constData() + texto.size(), numero);
    return erro == std::errc() && fim == texto.constData() + texto.size() ? numero : 0;
}

void EnviaAoJornal(TTipoLinhaOperacao tipo, const TOperacaoRegistrada& operacao, const QString& linha)
{
    const QList<QByteArray> campos = CamposJornalOperacao(tipo, operacao, linha);
    // Each iovec points into a buffer of the local list `campos`, which outlives the send call.
    std::vector<iovec> partes;
    for (const QByteArray& campo : campos)
        partes.push_back({const_cast<char*>(campo.constData()), static_cast<size_t>(campo.size())});
    // The file is the record; without a journal (a container, a test) the copy is simply not made.
    static_cast<void>(sd_journal_sendv(partes.data(), static_cast<int>(partes.size())));
}

void GravaAviso(TContexto& contexto, const QString& aviso, const QString& linha)
{
    try {
        // A failure of the error log is swallowed, so the caller's own throw or returned warning
        // still happens.
        contexto.GravaLogErro(aviso + QStringLiteral(" Linha: ") + linha);
    } catch (const std::exception&) {
        // the error log keeps its line as well; the warning goes back with the answer
    }
}

} // namespace

QString CampoOperacao(const QString& texto)
{
    QString campo;
    campo.reserve(texto.size());
    // Only blanks are trimmed: any other character at either end is kept, escaped if need be.
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    // Example: "  a|b  " is trimmed to "a|b" and then written as "a\x7cb".
    while (inicio < fim && texto[inicio] == QLatin1Char(' '))
        ++inicio;
    while (fim > inicio && texto[fim - 1] == QLatin1Char(' '))
        --fim;
    // The loop runs over UCS-4 code points, so a surrogate pair is tested and written as one
    // character.
    for (const char32_t c : QStringView(texto).sliced(inicio, fim - inicio).toUcs4()) {
        if (c == U'\\')
            campo += QStringLiteral("\\\\");
        else if (c == U'|')
            campo += QStringLiteral("\\x7c");
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            campo += QStringLiteral("\\x") + Hex(c, 2);
        else if (c == 0x2028 || c == 0x2029 || c == 0x85 || QChar::category(c) == QChar::Other_Format)
            campo += QStringLiteral("\\u") + Hex(c, 4);
        else
            campo += QString::fromUcs4(&c, 1);
    }
    // An empty or all-blank field is written as "-".
    return campo.isEmpty() ? QStringLiteral("-") : campo;
}

QString MontaLinhaOperacao(const QDateTime& momento, TTipoLinhaOperacao tipo, const TOperacaoRegistrada& operacao,
                           const TConfiguracaoRegional& regional)
{
    const bool pedido = tipo == TTipoLinhaOperacao::Pedido;
    // Nine fields. A request always gets "-" as its result, even when Resultado is already set.
    const QStringList campos{
        regional.TextoData(momento.date()) + QLatin1Char(' ') + regional.TextoHoraLonga(momento.time()),
        QString::number(operacao.Numero),
        pedido ? QStringLiteral("pedido") : QStringLiteral("resultado"),
        CampoOperacao(operacao.Usuario),
        CampoOperacao(operacao.Cliente),
        CampoOperacao(operacao.Acao),
        CampoOperacao(operacao.Bicos.join(QStringLiteral(", "))),
        CampoOperacao(operacao.Mudanca),
        pedido ? QStringLiteral("-") : CampoOperacao(operacao.Resultado),
    };
    return campos.join(kSeparador);
}

QList<QByteArray> CamposJornalOperacao(TTipoLinhaOperacao tipo, const TOperacaoRegistrada& operacao,
                                        const QString& linha)
{
    const bool pedido = tipo == TTipoLinhaOperacao::Pedido;
    // Requests, and outcomes starting with "ok", go at syslog priority 5 (notice). "parcial: " and
    // "falhou: " outcomes go at priority 4 (warning).
    const bool ok = pedido || operacao.Resultado.startsWith(kResultadoOk);
    QList<QByteArray> campos{
        "MESSAGE=" + linha.toUtf8(),
        ok ? QByteArrayLiteral("PRIORITY=5") : QByteArrayLiteral("PRIORITY=4"),
        "LINKOR_PEDIDO=" + QByteArray::number(operacao.Numero),
        pedido ? QByteArrayLiteral("LINKOR_TIPO=pedido") : QByteArrayLiteral("LINKOR_TIPO=resultado"),
        "LINKOR_USUARIO=" + CampoOperacao(operacao.Usuario).toUtf8(),
        "LINKOR_CLIENTE=" + CampoOperacao(operacao.Cliente).toUtf8(),
        "LINKOR_ACAO=" + CampoOperacao(operacao.Acao).toUtf8(),
        "LINKOR_BICOS=" + CampoOperacao(operacao.Bicos.join(QStringLiteral(", "))).toUtf8(),
        "LINKOR_MUDANCA=" + CampoOperacao(operacao.Mudanca).toUtf8(),
    };
    if (!pedido)
        campos << "LINKOR_RESULTADO=" + CampoOperacao(operacao.Resultado).toUtf8();
    return campos;
}

QString CompletaLinhaOperacao(const QString& ultima, const QString& linha)
{
    // TLogArquivo calls this when the line is actually written, so a kept line chains to whatever
    // the file ends with at that moment.
    return EncadeiaLinha(HashParaSeguir(ultima), linha);
}

void RegistraPedido(TContexto& contexto, TOperacaoRegistrada& operacao)
{
    // The counter is shared through the context. A negative value means it has not yet been read
    // from the file.
    qint64& ultimo = contexto.UltimoPedidoOperacao();
    if (ultimo < 0) {
        try {
            // A missing or empty file gives "", which gives 0, so numbering starts at 1. A read
            // failure leaves the counter negative, so the next request reads the file again.
            ultimo = NumeroDaLinha(UltimaLinhaLog(CaminhoLog(contexto)));
        } catch (const std::exception&) {
            // a file that cannot be read cannot be written either: the write below says why
        }
    }
    // Example: a last line numbered 12 gives 13, and the counter becomes 13. While the counter is
    // still unread (negative), the number is 1 and the counter is left as it is.
    operacao.Numero = std::max<qint64>(ultimo, 0) + 1;
    if (ultimo >= 0)
        ultimo = operacao.Numero;
    const QString linha =
        MontaLinhaOperacao(contexto.Relogio().Agora(), TTipoLinhaOperacao::Pedido, operacao, contexto.Regional());
    EnviaAoJornal(TTipoLinhaOperacao::Pedido, operacao, linha);
    try {
        contexto.LogOperacoes().Acrescenta(CaminhoLog(contexto), linha);
    } catch (const std::exception& e) {
        const QString mensagem =
            QStringLiteral("O log de operações não pôde ser gravado: a operação não foi feita. ") + MensagemDe(e);
        // The outcome line is appended after the kept request line, so the pair is written in
        // order once the file accepts writing.
        operacao.Resultado = ResultadoFalhou(mensagem);
        const QString resultado =
            MontaLinhaOperacao(contexto.Relogio().Agora(), TTipoLinhaOperacao::Resultado, operacao, contexto.Regional());
        EnviaAoJornal(TTipoLinhaOperacao::Resultado, operacao, resultado);
        try {
            contexto.LogOperacoes().Acrescenta(CaminhoLog(contexto), resultado);
        } catch (const std::exception&) {
            // kept after the request line, as it is
        }
        GravaAviso(contexto, mensagem, linha);
        // The caller sees the raise and must not perform the action.
        throw EErro(mensagem);
    }
}

QString RegistraOperacao(TContexto& contexto, const TOperacaoRegistrada& operacao)
{
    const QString linha =
        MontaLinhaOperacao(contexto.Relogio().Agora(), TTipoLinhaOperacao::Resultado, operacao, contexto.Regional());
    EnviaAoJornal(TTipoLinhaOperacao::Resultado, operacao, linha);
    try {
        contexto.LogOperacoes().Acrescenta(CaminhoLog(contexto), linha);
        return {};
    } catch (const std::exception& e) {
        // A failure here only produces a warning; the action has already run.
        const QString aviso = QStringLiteral("O log de operações não pôde ser gravado (a linha fica guardada e é "
                                             "gravada quando a pasta aceitar): ")
            + MensagemDe(e);
        GravaAviso(contexto, aviso, linha);
        return aviso;
    }
}
