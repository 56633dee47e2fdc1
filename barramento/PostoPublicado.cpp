/*
 * Publishes the station on the system bus and turns each incoming call into a TChamadaOperador
 * with its reply delayed, handed to the TAtendimentoOperador given by DefineAtendimento. The
 * engine's state arrives through DefineEstado, DefineDia and AcrescentaLinha and is kept in
 * FEstado, FLinhas and FUltimoGravado. Each change is announced as a PropertiesChanged signal once
 * Registra has stored the connection. Every published method passes through Chamada, which checks
 * that someone serves the steps, names the caller, refuses bad arguments found by the Problema
 * helpers, and counts the caller's waiting calls in FVezes, which the calls' own deleters share.
 */
#include "PostoPublicado.h"

#include "NomesBarramento.h"
#include "adaptadorposto.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <pwd.h>

TPostoPublicado::TPostoPublicado(const QString& versao, QObject* parent) : QObject(parent), FVersao(versao)
{
    // DefineEstado compares against FEstado, so the first state the engine sends with another
    // status is announced as a change.
    FEstado.Status = QStringLiteral("Iniciando"); // until the engine says anything
    // Registers the marshalling of QList<QVariantMap> before the adaptor and Registra, so the
    // slots that take or return it can be exported.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // The adaptor belongs to this object and relays its signals.
    new TAdaptadorPosto(this);
}

bool TPostoPublicado::Registra(QDBusConnection conexao, QString* erro)
{
    // One return statement per failure; `erro` may be null, and then only false is reported.
    auto falha = [erro](const QString& motivo) {
        if (erro)
            *erro = motivo;
        return false;
    };
    if (!conexao.isConnected())
        return falha(QStringLiteral("barramento do sistema indisponível (%1)").arg(conexao.lastError().message()));
    // The object first: a client that sees the name finds the object behind it.
    if (!conexao.registerObject(kCaminhoPosto, this))
        return falha(QStringLiteral("o objeto %1 já está registrado nesta conexão").arg(kCaminhoPosto));
    // DontQueueService makes the bus answer at once instead of queueing this process behind the
    // name's owner; DontAllowReplacement keeps another process from taking the name later. Only
    // ServiceRegistered counts as success.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> resposta = conexao.interface()->registerService(
        kNomeBarramento, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!resposta.isValid() || resposta.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Undoes the object's export, so that a failed Registra leaves nothing on the connection.
        conexao.unregisterObject(kCaminhoPosto);
        if (!resposta.isValid())
            return falha(QStringLiteral("o barramento recusou o nome %1 (%2)")
                             .arg(kNomeBarramento, resposta.error().message()));
        return falha(QStringLiteral("o nome %1 já pertence a outro programa no barramento").arg(kNomeBarramento));
    }
    // Stored only on success: until then AnunciaAlteradas sends nothing and NoBarramento is false.
    FConexao = conexao;
    return true;
}

void TPostoPublicado::DefinePosto(const QString& pasta)
{
    const QFileInfo info(pasta);
    const QString canonico = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the absolute path is used then,
    // so FPosto is never relative.
    FPosto = canonico.isEmpty() ? info.absoluteFilePath() : canonico;
}

void TPostoPublicado::DefineEstado(const TEstado& estado)
{
    // The defaulted operator== compares all seven fields, so an identical state sends no signal at
    // all.
    if (estado == FEstado)
        return;
    // The old state is kept so that each field can be compared after FEstado is replaced.
    const TEstado antes = FEstado;
    FEstado = estado;
    QVariantMap alteradas;
    if (estado.Status != antes.Status)
        alteradas.insert(QStringLiteral("Status"), estado.Status);
    if (estado.Aviso != antes.Aviso)
        alteradas.insert(QStringLiteral("Aviso"), estado.Aviso);
    if (estado.TipoAviso != antes.TipoAviso)
        alteradas.insert(QStringLiteral("TipoAviso"), estado.TipoAviso);
    if (estado.Aguardando != antes.Aguardando)
        alteradas.insert(QStringLiteral("Aguardando"), qlonglong(estado.Aguardando));
    if (estado.Retidos != antes.Retidos)
        alteradas.insert(QStringLiteral("Retidos"), qlonglong(estado.Retidos));
    if (estado.IntervaloLeitura != antes.IntervaloLeitura)
        alteradas.insert(QStringLiteral("IntervaloLeitura"), estado.IntervaloLeitura);
    if (estado.ModoTag != antes.ModoTag)
        alteradas.insert(QStringLiteral("ModoTag"), estado.ModoTag);
    AnunciaAlteradas(alteradas);
    // Emitted once even when both the text and the type changed.
    if (estado.Aviso != antes.Aviso || estado.TipoAviso != antes.TipoAviso)
        emit AvisoAlterado(estado.Aviso, estado.TipoAviso);
}

void TPostoPublicado::DefineDia(const QStringList& linhas)
{
    // The count is taken before the lines are replaced: going from 12 lines to 0 announces
    // AbastecimentosDoDia = 0, while 12 to 12 announces nothing.
    const int antes = AbastecimentosDoDia();
    FLinhas = linhas;
    QVariantMap alteradas;
    if (AbastecimentosDoDia() != antes)
        alteradas.insert(QStringLiteral("AbastecimentosDoDia"), AbastecimentosDoDia());
    // A new day begins empty: the last fueling stored is still yesterday's.
    for (auto linha = FLinhas.crbegin(); linha != FLinhas.crend(); ++linha) {
        // The search runs from the end and skips lines that do not parse; on an empty new day no
        // line matches, so FUltimoGravado keeps yesterday's value.
        const QString ultimo = DataHoraBico(*linha);
        if (ultimo.isEmpty())
            continue;
        if (ultimo != FUltimoGravado) {
            FUltimoGravado = ultimo;
            alteradas.insert(QStringLiteral("UltimoGravado"), ultimo);
        }
        // Only the newest parsed line counts, whether or not it changed anything.
        break;
    }
    AnunciaAlteradas(alteradas);
}

void TPostoPublicado::AcrescentaLinha(const QString& linha)
{
    FLinhas.append(linha);
    // The count is always announced here, since a line was just added.
    QVariantMap alteradas{{QStringLiteral("AbastecimentosDoDia"), AbastecimentosDoDia()}};
    const QString ultimo = DataHoraBico(linha);
    if (!ultimo.isEmpty() && ultimo != FUltimoGravado) {
        FUltimoGravado = ultimo;
        alteradas.insert(QStringLiteral("UltimoGravado"), ultimo);
    }
    // The line's own signal goes out before PropertiesChanged.
    emit LinhaAbastecimento(linha);
    AnunciaAlteradas(alteradas);
}

QString TPostoPublicado::DataHoraBico(const QString& linha)
{
    // " DD/MM/AAAA   HH:MM:SS   BICO   LITRAGEM ...": columns parted by three blanks.
    static const QRegularExpression kColunas(
        QStringLiteral("^ (\\d\\d/\\d\\d/\\d{4})   (\\d\\d:\\d\\d:\\d\\d)   (\\S.*?) *   "));
    // The nozzle column must start with a non-blank; the lazy `.*?` followed by ` *   ` drops its
    // trailing blanks. A line without three blanks after the nozzle does not match. For "
    // DD/MM/AAAA   HH:MM:SS   B1   …" the result is "DD/MM/AAAA HH:MM:SS B1".
    const QRegularExpressionMatch colunas = kColunas.match(linha);
    if (!colunas.hasMatch())
        return {};
    return colunas.captured(1) + QLatin1Char(' ') + colunas.captured(2) + QLatin1Char(' ') + colunas.captured(3);
}

QString TPostoPublicado::SemAnimacao(const QString& status)
{
    // Only trailing full stops are dropped: "Lendo..." gives "Lendo", and a status made only of
    // full stops gives an empty string.
    qsizetype fim = status.size();
    while (fim > 0 && status.at(fim - 1) == QLatin1Char('.'))
        --fim;
    return status.left(fim);
}

void TPostoPublicado::AnunciaAlteradas(const QVariantMap& alteradas)
{
    // Nothing is sent before Registra stored a connection, or when no property changed.
    if (alteradas.isEmpty() || !FConexao)
        return;
    QDBusMessage sinal = QDBusMessage::createSignal(kCaminhoPosto, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the Properties interface: the interface name, the changed values, and
    // an empty list of invalidated properties.
    sinal << kInterfacePosto << alteradas << QStringList();
    // Queued to the bus's own thread: never waits for a client.
    FConexao->send(sinal);
}

void TChamadaOperador::Falha(const QString& mensagem) const
{
    // The text is converted to newlines before it goes into the error reply.
    FConexao.send(FPedido.createErrorReply(kErroPosto, TextoDoBarramento(mensagem)));
}

QString TChamadaOperador::TextoDoBarramento(QString texto)
{
    // "\r\n" is replaced first, so a CRLF becomes a single newline rather than two.
    return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

std::optional<QString> TPostoPublicado::UsuarioDaChamada()
{
    // Asked of the bus itself: a client cannot name someone else. A caller that cannot be named
    // is refused, since every step it asked for would be a line with nobody behind it.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid()) {
        sendErrorReply(kErroNaoAutorizado, QStringLiteral("Não foi possível saber quem pediu (o cliente já saiu do "
                                                          "barramento): nada foi feito."));
        return std::nullopt;
    }
    const passwd* usuario = ::getpwuid(uid.value());
    // A uid without a passwd entry, or with an empty name, is refused the same way as an unknown
    // sender.
    if (!usuario || !usuario->pw_name || !*usuario->pw_name) {
        sendErrorReply(kErroNaoAutorizado, QStringLiteral("O usuário %1 do sistema não tem nome: nada foi feito.")
                                               .arg(uid.value()));
        return std::nullopt;
    }
    return QString::fromLocal8Bit(usuario->pw_name);
}

QString TPostoPublicado::ProgramaDaChamada()
{
    // When the pid cannot be had, Cliente shows the unique name alone.
    const QDBusReply<uint> pid = connection().interface()->servicePid(message().service());
    if (!pid.isValid())
        return {};
    QFile nome(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (!nome.open(QIODevice::ReadOnly))
        return {};
    // comm ends with a newline; trimmed removes it. At most 64 bytes are read.
    return QString::fromLocal8Bit(nome.read(64)).trimmed();
}

std::optional<TChamadaOperador> TPostoPublicado::Chamada(const QString& problema)
{
    // The checks run in order: who serves the steps, who the caller is, whether the arguments
    // pass, and the caller's count. Each failure has already sent its named error reply.
    if (!FAtendimento) {
        sendErrorReply(kErroPosto, QStringLiteral("O Linkor ainda não atende às operações: aguarde o fim da "
                                                  "inicialização e tente de novo."));
        return std::nullopt;
    }
    const std::optional<QString> usuario = UsuarioDaChamada();
    if (!usuario)
        return std::nullopt;
    if (!problema.isEmpty()) {
        sendErrorReply(kErroArgumentoInvalido, QStringLiteral("Pedido recusado: %1 Nada foi feito.").arg(problema));
        return std::nullopt;
    }
    // Each client waits for a few answers at most: a flood of calls from one of them is refused
    // here, before it queues work in front of the station's reading.
    const QString remetente = message().service();
    {
        const QMutexLocker trava(&FVezes->Trava);
        // operator[] creates the sender's entry at 0 on its first call.
        int& emCurso = FVezes->EmCurso[remetente];
        if (emCurso >= kMaximoPorCliente) {
            sendErrorReply(kErroOcupado, QStringLiteral("O Linkor ainda atende aos pedidos anteriores deste programa: "
                                                        "aguarde a resposta e tente de novo."));
            return std::nullopt;
        }
        // Counted only after every check passes, so a refused call takes no place.
        ++emCurso;
    }
    // The place is let go by whichever thread drops the call's last copy.
    std::shared_ptr<const void> vez(nullptr, [vezes = FVezes, remetente](const void*) {
        const QMutexLocker trava(&vezes->Trava);
        if (--vezes->EmCurso[remetente] <= 0)
            vezes->EmCurso.remove(remetente);
    });
    // Marks the reply as delayed before the slot returns, so the slot's return value is not taken
    // as the answer.
    setDelayedReply(true);
    return TChamadaOperador(connection(), message(), *usuario, std::move(vez), ProgramaDaChamada());
}

namespace {

// Far more than any station has, far less than would hold the service up.
constexpr qsizetype kMaximoItens = 256;
// Both limits count UTF-16 units, which is what QString::size and QList::size return.
constexpr qsizetype kMaximoTexto = 64;

// What is wrong with a text a caller sent, for the refusal; empty when it is acceptable.
QString ProblemaTexto(const QString& texto)
{
    if (texto.size() > kMaximoTexto)
        return QStringLiteral("um texto tem mais de %1 caracteres.").arg(kMaximoTexto);
    // Other_Control covers characters such as newline, tab and carriage return; Other_Format
    // covers invisible marks such as zero-width characters.
    for (const QChar c : texto)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("um texto tem caracteres de controle.");
    return {};
}

QString ProblemaLista(const QStringList& lista)
{
    if (lista.size() > kMaximoItens)
        return QStringLiteral("mais de %1 itens num pedido.").arg(kMaximoItens);
    // The first bad text decides the message; the rest are not checked.
    for (const QString& texto : lista)
        if (QString problema = ProblemaTexto(texto); !problema.isEmpty())
            return problema;
    return {};
}

QString ProblemaLinhas(const QList<QVariantMap>& linhas)
{
    if (linhas.size() > kMaximoItens)
        return QStringLiteral("mais de %1 linhas num pedido.").arg(kMaximoItens);
    for (const QVariantMap& linha : linhas) {
        // More than 16 keys in one dictionary is refused. Keys are always checked, but only values
        // of type QString are; numbers and booleans pass as they are.
        if (linha.size() > 16)
            return QStringLiteral("uma linha tem campos demais.");
        for (auto campo = linha.cbegin(); campo != linha.cend(); ++campo) {
            if (QString problema = ProblemaTexto(campo.key()); !problema.isEmpty())
                return problema;
            if (campo.value().typeId() == QMetaType::QString)
                if (QString problema = ProblemaTexto(campo.value().toString()); !problema.isEmpty())
                    return problema;
        }
    }
    return {};
}

template <class... T>
QString Primeiro(const T&... problemas)
{
    QString primeiro;
    ((primeiro.isEmpty() ? void(primeiro = problemas) : void()), ...);
    return primeiro;
}

} // namespace

QList<QVariantMap> TPostoPublicado::Bicos()
{
    // Each slot follows the same pattern: it goes through Chamada with the problem its arguments
    // have, hands the call to the operator's step, and returns an empty placeholder.
    if (const auto chamada = Chamada())
        FAtendimento->Bicos(*chamada);
    return {};
}

QList<QVariantMap> TPostoPublicado::LeEncerrantes(const QStringList& bicos)
{
    if (const auto chamada = Chamada(ProblemaLista(bicos)))
        FAtendimento->LeEncerrantes(*chamada, bicos);
    return {};
}

// The out argument is left untouched here; the delayed answer sends the method's out arguments, in
// order.
QList<QVariantMap> TPostoPublicado::GravaEncerrantes(const QStringList& bicos, QString&)
{
    if (const auto chamada = Chamada(ProblemaLista(bicos)))
        FAtendimento->GravaEncerrantes(*chamada, bicos);
    return {};
}

QString TPostoPublicado::AlteraPrecos(const QStringList& bicos, const QStringList& precos)
{
    if (const auto chamada = Chamada(Primeiro(ProblemaLista(bicos), ProblemaLista(precos))))
        FAtendimento->AlteraPrecos(*chamada, bicos, precos);
    return {};
}

QString TPostoPublicado::Bloqueia(const QStringList& bicos)
{
    if (const auto chamada = Chamada(ProblemaLista(bicos)))
        FAtendimento->Bloqueia(*chamada, bicos, true);
    return {};
}

QString TPostoPublicado::Libera(const QStringList& bicos)
{
    // Libera is Bloqueia with bloquear false.
    if (const auto chamada = Chamada(ProblemaLista(bicos)))
        FAtendimento->Bloqueia(*chamada, bicos, false);
    return {};
}

QString TPostoPublicado::Captura(int id)
{
    // An ID outside 0 to 9999 is refused as ArgumentoInvalido before the call reaches the engine.
    if (const auto chamada = Chamada(id < 0 || id > 9999 ? QStringLiteral("o ID vai de 0 a 9999.") : QString()))
        FAtendimento->Captura(*chamada, id);
    return {};
}

QString TPostoPublicado::AcertaRelogio()
{
    if (const auto chamada = Chamada())
        FAtendimento->AcertaRelogio(*chamada);
    return {};
}

QString TPostoPublicado::DefineIntervalo(int segundos)
{
    if (const auto chamada = Chamada())
        FAtendimento->DefineIntervalo(*chamada, segundos);
    return {};
}

QList<QVariantMap> TPostoPublicado::ListaDiario(const QString& filtro, const QString& dia)
{
    if (const auto chamada = Chamada(Primeiro(ProblemaTexto(filtro), ProblemaTexto(dia))))
        FAtendimento->ListaDiario(*chamada, filtro, dia);
    return {};
}

QString TPostoPublicado::ReenviaDiario(qlonglong numero, bool novaSequencia)
{
    if (const auto chamada = Chamada())
        FAtendimento->ReenviaDiario(*chamada, numero, novaSequencia);
    return {};
}

QList<QVariantMap> TPostoPublicado::CarregaPrecos()
{
    if (const auto chamada = Chamada())
        FAtendimento->CarregaPrecos(*chamada);
    return {};
}

QList<QVariantMap> TPostoPublicado::CarregaEncerrantes()
{
    if (const auto chamada = Chamada())
        FAtendimento->CarregaEncerrantes(*chamada);
    return {};
}

QList<QVariantMap> TPostoPublicado::CarregaBloqueio()
{
    if (const auto chamada = Chamada())
        FAtendimento->CarregaBloqueio(*chamada);
    return {};
}

QVariantMap TPostoPublicado::LeLinhasEncerrantes(const QList<QVariantMap>& linhas)
{
    if (const auto chamada = Chamada(ProblemaLinhas(linhas)))
        FAtendimento->LeLinhasEncerrantes(*chamada, linhas);
    return {};
}

QVariantMap TPostoPublicado::GravaLinhasEncerrantes(const QList<QVariantMap>& linhas)
{
    if (const auto chamada = Chamada(ProblemaLinhas(linhas)))
        FAtendimento->GravaLinhasEncerrantes(*chamada, linhas);
    return {};
}

QVariantMap TPostoPublicado::GravaLinhasPrecos(const QList<QVariantMap>& linhas)
{
    if (const auto chamada = Chamada(ProblemaLinhas(linhas)))
        FAtendimento->GravaLinhasPrecos(*chamada, linhas);
    return {};
}

QVariantMap TPostoPublicado::BloqueiaLinhas(const QList<QVariantMap>& linhas)
{
    if (const auto chamada = Chamada(ProblemaLinhas(linhas)))
        FAtendimento->BloqueiaLinhas(*chamada, linhas);
    return {};
}

QVariantMap TPostoPublicado::CapturaPorId(int id, const QString& texto)
{
    // The ID is checked first; the text is checked only when the ID is within range.
    if (const auto chamada = Chamada(id < 0 || id > 9999 ? QStringLiteral("o ID vai de 0 a 9999.") : ProblemaTexto(texto)))
        FAtendimento->CapturaPorId(*chamada, id, texto);
    return {};
}

QVariantMap TPostoPublicado::SincronizaRelogio()
{
    if (const auto chamada = Chamada())
        FAtendimento->SincronizaRelogio(*chamada);
    return {};
}

QVariantMap TPostoPublicado::AlteraIntervalo(const QString& segundos)
{
    // The interval arrives as text and is checked here only as text: length and control
    // characters.
    if (const auto chamada = Chamada(ProblemaTexto(segundos)))
        FAtendimento->AlteraIntervalo(*chamada, segundos);
    return {};
}
