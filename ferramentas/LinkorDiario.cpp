// linkor-diario: the technician's view of a station's journal, beside a running Linkor. It lists
// and shows entries, exports the held ones for manual entry, and asks the running engine to
// forward held entries again or records a technician's discard. It never deletes an entry, and
// changes nothing when no Linkor serves the station (nobody would forward what it changed).
#include "Diario.h"
#include "OpcoesPrograma.h"
#include "Relogio.h"
#include "TravaInstancia.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <QMap>

#include <cstdio>
#include <limits>
#include <memory>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exit codes a script can rely on.
enum TSaida {
    kOk = 0,
    kUso = 1,
    kEntradaNaoPermite = 2, // no such entry, or not in a state that allows it
    // Raised only by ExigeLinkor, after the station lock turned out to be free, so a script can
    // tell that nothing was changed.
    kSemLinkor = 3,
    // Used for a missing folder or journal file, a lock that could not be checked, any EErroDiario
    // from a command, and any std::exception that reaches main.
    kDiarioInacessivel = 4,
};

// Created on first use and shared by every command. main flushes it before writing to Erros, so
// what was already listed appears before the error message.
QTextStream& Saida()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& Erros()
{
    static QTextStream s(stderr);
    return s;
}

QString Ajuda(const QString& pastaPadrao)
{
    // %1 is the station folder that Executa has already resolved, so the help shows where the tool
    // would look with the options it was given.
    return QStringLiteral(
               "Uso: linkor-diario [--pasta PASTA] COMANDO [OPÇÕES]\n"
               "\n"
               "Mostra e trata o diário de abastecimentos do posto (Diario.sqlite na pasta do posto): todo\n"
               "abastecimento lido do concentrador fica nele até ser gravado no banco do posto; o que o banco\n"
               "recusa fica retido, com o motivo, à espera do técnico.\n"
               "\n"
               "Comandos:\n"
               "  lista [--aguardando|--retidos|--descartados|--sumidos] [--dia DD/MM/AAAA]\n"
               "                        Lista as entradas (todas, ou só as do estado e do dia pedidos).\n"
               "  mostra N              Mostra todos os campos da entrada N e o registro em hexadecimal.\n"
               "  reenvia N|--todos [--nova-sequencia]\n"
               "                        Devolve a entrada N (retida ou sumida), ou todas as retidas, para o\n"
               "                        Linkor em execução enviar de novo ao banco. Com --nova-sequencia, a\n"
               "                        entrada é gravada no próximo número de sequência se a chave ainda\n"
               "                        colidir (concentrador que recomeçou a numeração).\n"
               "  descarta N --motivo TEXTO\n"
               "                        Descarta a entrada N (aguardando, retida ou sumida), registrando quem\n"
               "                        e por quê. Nenhuma entrada é apagada.\n"
               "  exporta --csv         Escreve as entradas retidas em CSV (separado por ;) na saída padrão,\n"
               "                        para lançamento manual no sistema do posto.\n"
               "\n"
               "Opções:\n"
               "  --pasta PASTA         A pasta do posto (agora: %1).\n"
               "  --ajuda               Mostra este texto.\n"
               "\n"
               "reenvia e descarta só mudam algo com um Linkor (janela ou serviço) em execução para o posto.\n"
               "\n"
               "Códigos de saída: 0 feito; 1 uso incorreto; 2 entrada inexistente ou num estado que não permite\n"
               "o pedido; 3 nenhum Linkor em execução para o posto (nada mudou); 4 o diário não pode ser lido\n"
               "ou gravado.\n")
        .arg(pastaPadrao);
}

// Thrown to end with a code and a message on the error output.
struct EFim {
    int Codigo;
    QString Mensagem;
};

[[noreturn]] void ErroDeUso(const QString& mensagem)
{
    // Exits with code kUso through main. Because it never returns, each caller can go on as if the
    // check had passed.
    throw EFim{kUso, mensagem + QStringLiteral("\nUse linkor-diario --ajuda para ver os comandos.")};
}

QString Numero(double valor, int casas)
{
    // Fixed-point text with the decimal point turned into a comma. For example, Numero(12.5, 3)
    // gives "12,500". The 'f' format writes no thousands separator, so the only '.' replaced is
    // the decimal one.
    QString texto = QString::number(valor, 'f', casas);
    texto.replace('.', ',');
    return texto;
}

QString DezMilesimos(qint64 valor, int casas)
{
    // Reads an integer counted in ten-thousandths. For example, DezMilesimos(57900, 4) gives 5.79
    // and then "5,7900", and DezMilesimos(123400, 2) gives "12,34".
    return Numero(double(valor) / 10000.0, casas);
}

QString Momento(const QDateTime& quando)
{
    // An invalid moment, such as an entry never stored, prints as an empty field rather than as
    // text for an invalid date.
    return quando.isValid() ? quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// The state column: a stored entry that went missing from MvAbast is what the technician acts on.
QString Estado(const TEntradaDiario& e)
{
    // Only a Gravado entry with the Sumido flag is shown as "sumido". Every other state takes its
    // name from NomeEstado.
    return e.Estado == TEstadoEntrada::Gravado && e.Sumido ? QStringLiteral("sumido") : NomeEstado(e.Estado);
}

QString UmaLinha(QString texto)
{
    // "\r\n" is replaced first so that the pair becomes one space and not two. simplified() then
    // merges runs of blanks and trims the ends, so "a\r\nb  c\n" becomes "a b c".
    texto.replace(QLatin1String("\r\n"), QLatin1String(" "));
    texto.replace('\r', ' ');
    texto.replace('\n', ' ');
    return texto.simplified();
}

QString Plural(qsizetype n, const QString& um, const QString& varios)
{
    // Only exactly 1 takes the singular: 1 gives "1 entrada", while 0 and 2 give "0 entradas" and
    // "2 entradas".
    return QString::number(n) + ' ' + (n == 1 ? um : varios);
}

// The width a listing is cut to: the terminal's, or COLUMNS; none when written to a file or pipe.
int Largura()
{
    // The terminal size is asked for only when stdout is a terminal. If that fails or reports zero
    // columns, a positive integer in COLUMNS is used. Otherwise 0 is returned, which corta in
    // Lista reads as no cut.
    winsize janela{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &janela) == 0 && janela.ws_col > 0)
        return janela.ws_col;
    bool ok = false;
    const int colunas = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && colunas > 0 ? colunas : 0;
}

QString LoginDoUsuario()
{
    // The account is looked up by the real uid. With no passwd entry, the uid number is recorded
    // instead, so a discard still names who did it.
    const passwd* usuario = ::getpwuid(::getuid());
    return usuario && usuario->pw_name ? QString::fromLocal8Bit(usuario->pw_name) : QString::number(::getuid());
}

// The command line, taken apart: the command, its words, and the options with their values.
struct TLinha {
    QString Comando;
    QStringList Argumentos;
    QStringList Marcas;          // options without value
    QMap<QString, QString> Valores; // options with a value
    bool Ajuda = false;
};

TLinha LeLinha(const QStringList& argumentos)
{
    // These options take a value, either as "--opção=valor" or as the next word. The next word is
    // taken even when it begins with "--".
    static const QStringList comValor{"--pasta", "--posto", "--dia", "--motivo"};
    // These flags take no value. "--csv=x" is therefore reported as an unknown option, not
    // accepted as a flag.
    static const QStringList marcas{"--aguardando", "--retidos", "--descartados", "--sumidos",
                                    "--todos",      "--nova-sequencia", "--csv"};
    TLinha linha;
    // Starts at 1 to skip the program's name. Options may come before, between or after the
    // command and its words.
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        QString a = argumentos[i];
        // Help is only noted here and parsing goes on, so a bad option later in the line still
        // ends with a usage error instead of the help text.
        if (a == "--ajuda" || a == "-h" || a == "--help") {
            linha.Ajuda = true;
        } else if (a.startsWith("--")) {
            QString valor;
            bool temValor = false;
            // Splits at the first '='. For example, "--dia=01/02/2024" gives the name "--dia" and
            // the value "01/02/2024".
            if (const qsizetype igual = a.indexOf('='); igual > 0) {
                valor = a.mid(igual + 1);
                a.truncate(igual);
                temValor = true;
            }
            // Alias, applied before the duplicate check, so giving both --posto and --pasta counts
            // as the same option given twice.
            if (a == "--posto")
                a = "--pasta";
            if (comValor.contains(a)) {
                if (!temValor) {
                    if (i + 1 >= argumentos.size())
                        ErroDeUso(QStringLiteral("A opção %1 precisa de um valor.").arg(a));
                    valor = argumentos[++i];
                }
                if (linha.Valores.contains(a))
                    ErroDeUso(QStringLiteral("A opção %1 foi dada mais de uma vez.").arg(a));
                linha.Valores.insert(a, valor);
            } else if (marcas.contains(a) && !temValor) {
                // Flags may repeat, and each one is appended. Lista counts them, so "--retidos
                // --retidos" is refused there as two state flags.
                linha.Marcas.append(a);
            } else {
                // Quotes the word as it was typed, including any "=valor" part, so the user sees
                // exactly what was rejected.
                ErroDeUso(QStringLiteral("Opção desconhecida: %1").arg(argumentos[i]));
            }
        } else if (linha.Comando.isEmpty()) {
            // The first bare word is the command. Every later bare word is an argument of that
            // command.
            linha.Comando = a;
        } else {
            linha.Argumentos.append(a);
        }
    }
    return linha;
}

// Only the options `permitidas` may be given with this command, and exactly `palavras` words.
void Confere(const TLinha& linha, const QStringList& permitidas, qsizetype palavras)
{
    // --pasta is accepted by every command. Any other option must be in the command's list.
    // Repeated flags are not refused here.
    for (const QString& m : linha.Marcas)
        if (!permitidas.contains(m))
            ErroDeUso(QStringLiteral("O comando %1 não aceita a opção %2.").arg(linha.Comando, m));
    for (auto v = linha.Valores.cbegin(); v != linha.Valores.cend(); ++v)
        if (v.key() != "--pasta" && !permitidas.contains(v.key()))
            ErroDeUso(QStringLiteral("O comando %1 não aceita a opção %2.").arg(linha.Comando, v.key()));
    // Only too many words are checked here. For example, with palavras 1, "mostra 5 6" reports
    // "6". A missing word is caught by NumeroDaEntrada.
    if (linha.Argumentos.size() > palavras)
        ErroDeUso(QStringLiteral("Argumento a mais para o comando %1: %2")
                      .arg(linha.Comando, linha.Argumentos.value(palavras)));
}

qint64 NumeroDaEntrada(const TLinha& linha)
{
    if (linha.Argumentos.isEmpty())
        ErroDeUso(QStringLiteral("O comando %1 precisa do número da entrada.").arg(linha.Comando));
    bool ok = false;
    // The whole word must be an integer. "12a", "0" and "-3" are all refused, since entry numbers
    // start at 1.
    const qint64 n = linha.Argumentos[0].toLongLong(&ok);
    if (!ok || n <= 0)
        ErroDeUso(QStringLiteral("'%1' não é um número de entrada.").arg(linha.Argumentos[0]));
    return n;
}

std::unique_ptr<TDiario> AbreDiario(const QString& pasta)
{
    // The folder is checked first, so a mistyped --pasta is reported as a missing folder, not as a
    // missing journal.
    if (!QFileInfo(pasta).isDir())
        throw EFim{kDiarioInacessivel, QStringLiteral("A pasta do posto %1 não existe.").arg(pasta)};
    const QString arquivo = TDiario::ArquivoDoPosto(pasta);
    // Never made here: a mistyped folder must not get an empty journal.
    if (!QFileInfo::exists(arquivo) && !QFileInfo(arquivo).isSymLink())
        throw EFim{kDiarioInacessivel, QStringLiteral("O diário %1 não existe: nenhum Linkor gravou abastecimentos "
                                                      "nesta pasta do posto.")
                                           .arg(arquivo)};
    // A failure to open or read the file becomes exit code 4 with the journal's own message.
    try {
        // Beside a running engine a damaged file is only reported: setting it aside is the engine's.
        return std::make_unique<TDiario>(arquivo, TAberturaDiario::SoAbre);
    } catch (const EErroDiario& e) {
        throw EFim{kDiarioInacessivel, e.Mensagem()};
    }
}

// reenvia and descarta change only what a running Linkor will act on; without one, nothing.
void ExigeLinkor(const QString& pasta)
{
    // Taking the station's instance lock only succeeds when no Linkor holds it.
    TTravaInstancia trava;
    bool livre = false;
    try {
        // Failing to check the lock at all is reported as an inaccessible journal (code 4), not as
        // "no Linkor".
        livre = trava.AdquirePosto(pasta);
    } catch (const EErro& e) {
        throw EFim{kDiarioInacessivel, e.Mensagem()};
    }
    // The lock was free, so it is released at once. The tool must not keep a running engine from
    // starting.
    if (livre) {
        trava.Libera();
        throw EFim{kSemLinkor, QStringLiteral("Nenhum Linkor está em execução para este posto (pasta %1): nada foi "
                                              "mudado. Inicie o Linkor (systemctl start linkor-servico, ou a "
                                              "janela) e repita o comando.")
                                   .arg(pasta)};
    }
}

void Lista(TDiario& diario, const TLinha& linha)
{
    // Takes no words, only one state flag and --dia.
    Confere(linha, {"--aguardando", "--retidos", "--descartados", "--sumidos", "--dia"}, 0);
    if (linha.Marcas.size() > 1)
        ErroDeUso(QStringLiteral("Dê só um de --aguardando, --retidos, --descartados e --sumidos."));
    TFiltroDiario filtro = TFiltroDiario::Todos;
    const QString marca = linha.Marcas.value(0);
    if (marca == "--aguardando")
        filtro = TFiltroDiario::Aguardando;
    else if (marca == "--retidos")
        filtro = TFiltroDiario::Retidos;
    else if (marca == "--descartados")
        filtro = TFiltroDiario::Descartados;
    else if (marca == "--sumidos")
        filtro = TFiltroDiario::Sumidos;
    // Stays a null QDate when --dia is not given. A given date must match DD/MM/AAAA exactly, or
    // it is a usage error.
    QDate dia;
    if (linha.Valores.contains("--dia")) {
        dia = QDate::fromString(linha.Valores.value("--dia"), QStringLiteral("dd/MM/yyyy"));
        if (!dia.isValid())
            ErroDeUso(QStringLiteral("'%1' não é uma data DD/MM/AAAA.").arg(linha.Valores.value("--dia")));
    }
    const QList<TEntradaDiario> entradas = diario.Lista(filtro, dia);
    const int largura = Largura();
    QTextStream& s = Saida();
    // Narrow enough for an 80-column terminal to show a little of the reason; `mostra` has it all.
    const QString formato = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 ");
    // In each .arg, a positive width pads on the left (right-aligned) and a negative width pads on
    // the right (left-aligned). Each call fills the lowest marker left, from %1 to %9. The reason
    // column comes last and has no width.
    const QString cabecalho = formato.arg(QStringLiteral("Nº"), 6)
                                  .arg(QStringLiteral("Lido em"), -11)
                                  .arg(QStringLiteral("Estado"), -10)
                                  .arg(QStringLiteral("ID"), 4)
                                  .arg(QStringLiteral("Bico"), -4)
                                  .arg(QStringLiteral("Data"), -8)
                                  .arg(QStringLiteral("Hora"), -8)
                                  .arg(QStringLiteral("Litros"), 8)
                                  .arg(QStringLiteral("Valor"), 9)
                              + QStringLiteral("Motivo");
    // Cut to the width, without the blanks a cut or an empty reason leaves at the end.
    auto corta = [largura](const QString& texto) {
        // Cuts the line only when a width is known. A row with an empty reason ends in the
        // format's trailing space, and the loop removes it.
        QString linha = largura > 0 && texto.size() > largura ? texto.left(largura) : texto;
        while (linha.endsWith(' '))
            linha.chop(1);
        return linha;
    };
    s << corta(cabecalho) << '\n';
    for (const TEntradaDiario& e : entradas) {
        // A repeated entry has no reason of its own, so it shows the number of the entry it
        // repeats instead.
        const QString linhaTabela = formato.arg(e.Numero, 6)
                                        .arg(e.LidoEm.toString(QStringLiteral("dd/MM HH:mm")), -11)
                                        .arg(Estado(e), -10)
                                        .arg(e.Campos.Id, 4)
                                        .arg(e.Campos.Bico, -4)
                                        .arg(e.Campos.Data, -8)
                                        .arg(e.Campos.Hora, -8)
                                        .arg(Numero(e.Campos.Litragem, 3), 8)
                                        .arg(DezMilesimos(e.Campos.ValorTotal, 2), 9)
                                    + UmaLinha(e.Estado == TEstadoEntrada::Repetido
                                                   ? QStringLiteral("repete a entrada %1").arg(e.RepeteDe)
                                                   : e.Motivo);
        s << corta(linhaTabela) << '\n';
    }
    // The count is printed even when the list is empty, for example "0 entradas".
    s << Plural(entradas.size(), QStringLiteral("entrada"), QStringLiteral("entradas")) << '\n';
}

void Mostra(TDiario& diario, const TLinha& linha)
{
    // Takes exactly one word, the entry number, and no options except --pasta.
    Confere(linha, {}, 1);
    const qint64 numero = NumeroDaEntrada(linha);
    // An entry that does not exist ends with code 2, as a refused resend or discard does.
    const std::optional<TEntradaDiario> entrada = diario.Entrada(numero);
    if (!entrada)
        throw EFim{kEntradaNaoPermite,
                   QStringLiteral("A entrada %1 não existe no diário %2.").arg(numero).arg(diario.Caminho())};
    const TEntradaDiario& e = *entrada;
    QTextStream& s = Saida();
    auto campo = [&s](const QString& nome, const QString& valor) {
        // Labels are padded to 19 characters including the colon, so every value starts in the
        // same column.
        s << (nome + ':').leftJustified(19) << ' ' << valor << '\n';
    };
    const QString sim = QStringLiteral("sim"), nao = QStringLiteral("não");
    campo(QStringLiteral("Entrada"), QString::number(e.Numero));
    campo(QStringLiteral("Lida em"), Momento(e.LidoEm));
    campo(QStringLiteral("Origem"), e.Origem);
    campo(QStringLiteral("Layout"), QStringLiteral("%1 (%2 bytes)").arg(e.Layout).arg(e.Bruto.size()));
    campo(QStringLiteral("Estado"), Estado(e));
    campo(QStringLiteral("Motivo"), UmaLinha(e.Motivo));
    campo(QStringLiteral("Motivo em"), Momento(e.MotivoEm));
    campo(QStringLiteral("Tentativas"), QString::number(e.Tentativas));
    campo(QStringLiteral("Responsável"), e.Responsavel);
    campo(QStringLiteral("Nova sequência"), e.NovaSequencia ? sim : nao);
    campo(QStringLiteral("Sumido"), e.Sumido ? sim : nao);
    campo(QStringLiteral("Repete a entrada"), e.RepeteDe ? QString::number(e.RepeteDe) : QString());
    campo(QStringLiteral("ID"), QString::number(e.Campos.Id));
    campo(QStringLiteral("Bico"), e.Campos.Bico);
    campo(QStringLiteral("Data"), e.Campos.Data);
    campo(QStringLiteral("Hora"), e.Campos.Hora);
    campo(QStringLiteral("Litros"), Numero(e.Campos.Litragem, 3));
    campo(QStringLiteral("Preço unitário"), DezMilesimos(e.Campos.PrecoUnit, 4));
    campo(QStringLiteral("Valor total"), DezMilesimos(e.Campos.ValorTotal, 4));
    campo(QStringLiteral("Encerrante final"), Numero(e.Campos.EncerranteFinal, 3));
    campo(QStringLiteral("Código FID"), e.Campos.CodFid);
    campo(QStringLiteral("Sequência"), e.Sequencia ? QString::number(e.Sequencia) : QString());
    campo(QStringLiteral("Data gravada"), e.DataGravada.isValid() ? e.DataGravada.toString("dd/MM/yyyy") : QString());
    campo(QStringLiteral("Bico gravado"), e.CodBico);
    campo(QStringLiteral("Hora gravada"), e.HoraGravada);
    campo(QStringLiteral("Gravado em"), Momento(e.GravadoEm));
    s << QStringLiteral("Registro (%1 bytes):").arg(e.Bruto.size()) << '\n';
    // Hex dump with 16 bytes per line. The offset is four uppercase hex digits (for example, i =
    // 32 prints "0020"), followed by the bytes and then their printable text.
    for (qsizetype i = 0; i < e.Bruto.size(); i += 16) {
        const QByteArray pedaco = e.Bruto.mid(i, 16);
        QString hex, texto;
        for (qsizetype j = 0; j < 16; ++j) {
            if (j < pedaco.size()) {
                const unsigned char c = static_cast<unsigned char>(pedaco[j]);
                hex += QStringLiteral("%1 ").arg(uint(c), 2, 16, QChar('0')).toUpper();
                // Only printable ASCII (0x20 to 0x7e) is shown as itself. Any other byte, such as
                // 0x0A, appears as '.' in the text column.
                texto += c >= 0x20 && c < 0x7f ? QChar(c) : QChar('.');
            } else {
                // A short last line is padded with three spaces per missing byte, so its text
                // column lines up with the full lines above.
                hex += QLatin1String("   ");
            }
        }
        s << QStringLiteral("%1  ").arg(i, 4, 16, QChar('0')).toUpper() << hex << ' ' << texto << '\n';
    }
}

// Why a resend or a discard of entry `numero` changed nothing: it does not exist, or its state
// does not allow it. A stored one is said so with where it is: the sale is in the station database.
[[noreturn]] void Recusa(TDiario& diario, qint64 numero, const QString& acao, const QString& permitidos)
{
    // The entry is read again after the change did nothing, so the message reflects its state now
    // and not before the attempt.
    const std::optional<TEntradaDiario> e = diario.Entrada(numero);
    if (!e)
        throw EFim{kEntradaNaoPermite,
                   QStringLiteral("A entrada %1 não existe no diário %2.").arg(numero).arg(diario.Caminho())};
    // Checked before the stored case. A claimed entry may already be in MvAbast, or may not, and
    // only the forwarder can tell which.
    if (e->Gravando)
        throw EFim{kEntradaNaoPermite,
                   QStringLiteral("A entrada %1 está sendo gravada no banco do posto, ou a gravação foi interrompida e "
                                  "o Linkor ainda não confirmou se ela foi gravada: não pode ser %2 agora. Repita "
                                  "o comando em instantes.")
                       .arg(numero)
                       .arg(acao)};
    if (e->Estado == TEstadoEntrada::Gravado && !e->Sumido)
        throw EFim{kEntradaNaoPermite,
                   QStringLiteral("A entrada %1 já foi gravada no banco do posto (sequência %2 de %3, bico %4, %5): "
                                  "não pode ser %6.")
                       .arg(numero)
                       .arg(e->Sequencia)
                       .arg(e->DataGravada.toString(QStringLiteral("dd/MM/yyyy")), e->CodBico, e->HoraGravada, acao)};
    // Covers every other refusal. For example, an entry that is already discarded prints its state
    // and the states that would allow the action.
    throw EFim{kEntradaNaoPermite, QStringLiteral("A entrada %1 está %2: só uma entrada %3 pode ser %4.")
                                       .arg(numero)
                                       .arg(Estado(*e), permitidos, acao)};
}

void Reenvia(TDiario& diario, const TLinha& linha, const QString& pasta)
{
    Confere(linha, {"--todos", "--nova-sequencia"}, 1);
    const bool todos = linha.Marcas.contains("--todos");
    if (todos == !linha.Argumentos.isEmpty())
        ErroDeUso(QStringLiteral("Dê o número de uma entrada ou --todos."));
    // No value means every held entry. The number is validated before the lock check, so usage
    // errors come first and never depend on a running Linkor.
    const std::optional<qint64> numero = todos ? std::nullopt : std::optional<qint64>(NumeroDaEntrada(linha));
    const bool novaSequencia = linha.Marcas.contains("--nova-sequencia");
    ExigeLinkor(pasta);
    // Returns how many entries went back to waiting. The technician's login and the current time
    // are passed with the request.
    const int quantas = diario.Reenvia(numero, novaSequencia, LoginDoUsuario(), QDateTime::currentDateTime());
    if (quantas == 0) {
        if (todos) {
            Saida() << QStringLiteral("Nenhuma entrada retida para reenviar.") << '\n';
            return;
        }
        // Never returns. It throws with code 2 and the reason the entry was refused.
        Recusa(diario, *numero, QStringLiteral("reenviada"), QStringLiteral("retida ou sumida"));
    }
    Saida() << (quantas == 1 ? QStringLiteral("1 entrada voltou a aguardar")
                             : QStringLiteral("%1 entradas voltaram a aguardar").arg(quantas))
            << (novaSequencia ? QStringLiteral(" (com nova sequência se a chave ainda colidir)") : QString())
            << QStringLiteral(": o Linkor em execução as envia ao banco em instantes.") << '\n';
}

void Descarta(TDiario& diario, const TLinha& linha, const QString& pasta)
{
    Confere(linha, {"--motivo"}, 1);
    const qint64 numero = NumeroDaEntrada(linha);
    // The reason is flattened before the emptiness test, so a reason made only of blanks or line
    // breaks counts as missing.
    const QString motivo = UmaLinha(linha.Valores.value("--motivo"));
    if (motivo.isEmpty())
        ErroDeUso(QStringLiteral("Diga por que a entrada é descartada: --motivo TEXTO."));
    // The lock is checked only after the usage is known to be correct, and the change is made only
    // after a Linkor is known to be running.
    ExigeLinkor(pasta);
    const QString usuario = LoginDoUsuario();
    // false means nothing changed. Recusa then explains why and exits with code 2.
    if (!diario.Descarta(numero, motivo, usuario, QDateTime::currentDateTime()))
        Recusa(diario, numero, QStringLiteral("descartada"), QStringLiteral("aguardando, retida ou sumida"));
    Saida() << QStringLiteral("Entrada %1 descartada por %2: %3").arg(numero).arg(usuario, motivo) << '\n';
}

QString CampoCsv(QString texto)
{
    // Quotes only fields holding ';', '"', CR or LF, and doubles any quote inside. For example,
    // bico "A";2 becomes "bico ""A"";2".
    if (texto.contains(';') || texto.contains('"') || texto.contains('\n') || texto.contains('\r')) {
        texto.replace('"', QLatin1String("\"\""));
        texto = '"' + texto + '"';
    }
    return texto;
}

void Exporta(TDiario& diario, const TLinha& linha)
{
    Confere(linha, {"--csv"}, 0);
    // Requires --csv, so a later format can be added without changing what a bare "exporta" means.
    if (!linha.Marcas.contains("--csv"))
        ErroDeUso(QStringLiteral("Diga o formato: exporta --csv."));
    QTextStream& s = Saida();
    // Lines end in CRLF. The header is written even when no entries are held.
    s << "Entrada;Lido em;ID;Bico;Data;Hora;Litros;Preço unitário;Valor total;Encerrante final;Código FID;Motivo\r\n";
    // A limit of int max asks Retidos for as many held entries as it will return, in the order it
    // returns them.
    for (const TEntradaDiario& e : diario.Retidos(std::numeric_limits<int>::max())) {
        const QStringList campos{QString::number(e.Numero),
                                 Momento(e.LidoEm),
                                 QString::number(e.Campos.Id),
                                 e.Campos.Bico,
                                 e.Campos.Data,
                                 e.Campos.Hora,
                                 Numero(e.Campos.Litragem, 3),
                                 DezMilesimos(e.Campos.PrecoUnit, 4),
                                 DezMilesimos(e.Campos.ValorTotal, 2),
                                 Numero(e.Campos.EncerranteFinal, 3),
                                 e.Campos.CodFid,
                                 UmaLinha(e.Motivo)};
        QStringList escritos;
        for (const QString& c : campos)
            escritos.append(CampoCsv(c));
        s << escritos.join(';') << "\r\n";
    }
}

int Executa(const QStringList& argumentos)
{
    // Parsing runs before anything touches the folder, so any usage error ends with code 1 and no
    // side effects.
    const TLinha linha = LeLinha(argumentos);
    // The folder the service and the window use: --pasta, LINKOR_POSTO, POSTO in the technician's
    // configuration, the package's folder, or beside the executable in a build tree.
    const QString pasta = TRelogio(EscolhePastaPosto(linha.Valores.value("--pasta"))).PastaExecutavel();
    // The help text is given even when the folder or journal does not exist, and no command is
    // run.
    if (linha.Ajuda) {
        Saida() << Ajuda(pasta);
        return kOk;
    }
    static const QStringList comandos{"lista", "mostra", "reenvia", "descarta", "exporta"};
    if (linha.Comando.isEmpty())
        ErroDeUso(QStringLiteral("Falta o comando."));
    // The command is validated before AbreDiario, so a misspelt command never opens the journal.
    if (!comandos.contains(linha.Comando))
        ErroDeUso(QStringLiteral("Comando desconhecido: %1").arg(linha.Comando));
    std::unique_ptr<TDiario> diario = AbreDiario(pasta);
    try {
        if (linha.Comando == "lista")
            Lista(*diario, linha);
        else if (linha.Comando == "mostra")
            Mostra(*diario, linha);
        else if (linha.Comando == "reenvia")
            Reenvia(*diario, linha, pasta);
        else if (linha.Comando == "descarta")
            Descarta(*diario, linha, pasta);
        else
            Exporta(*diario, linha);
    } catch (const EErroDiario& e) {
        // Only EErroDiario is turned into code 4 here. EFim from a command passes through
        // unchanged to main.
        throw EFim{kDiarioInacessivel, e.Mensagem()};
    }
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    // umask(0) only reads the current mask, and the next line sets the real one.
    QCoreApplication aplicacao(argc, argv);
    // What the tool creates beside the journal (its -wal and -shm when no Linkor has them open)
    // stays the station group's, as the program's own files do.
    const mode_t mascara = ::umask(0);
    ::umask((mascara & ~mode_t(S_IWGRP | S_IRGRP)) | S_IRWXO);
    int codigo = kOk;
    try {
        codigo = Executa(QCoreApplication::arguments());
    } catch (const EFim& fim) {
        // Whatever was already written to stdout is sent out before the message on stderr.
        Saida().flush();
        Erros() << fim.Mensagem << '\n';
        codigo = fim.Codigo;
    } catch (const std::exception& e) {
        Saida().flush();
        Erros() << MensagemDe(e) << '\n';
        codigo = kDiarioInacessivel;
    }
    // Both streams are static and buffered, so they are flushed here before the exit code is
    // returned.
    Saida().flush();
    Erros().flush();
    return codigo;
}
