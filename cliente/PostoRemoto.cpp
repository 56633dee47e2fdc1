/*
 * Carries the operator's station steps to a service on D-Bus and relays the service's state,
 * fueling lines and messages as Qt signals. The private TDados holds the connection, an attached
 * flag, a generation counter, the cached properties and the calls still waiting for an answer. The
 * service watcher triggers Desconecta and then Anexa whenever the name changes owner. Anexa asks
 * GetAll, then LinhasDoDia, and only after both replies marks the client attached and emits its
 * signals. Every step goes through Chama, which sends an asynchronous call, keeps a failure
 * callback in Pendentes for Desconecta, and delivers the answer queued on the asker's thread.
 */
#include "PostoRemoto.h"

#include "NomesBarramento.h"
#include "OperacoesMapa.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Standard D-Bus properties interface, used for GetAll at attach, Get in ServicoPresente and the
// PropertiesChanged signal.
const QString kPropriedades = QStringLiteral("org.freedesktop.DBus.Properties");

// The bus's own bound is 25 s. A step waits longer than the engine needs for it: a totalizer read
// asks every marked nozzle in turn (each bounded by the line's timeouts, a dozen nozzles with
// silent pumps among them take over a minute), and a price or block command goes to each pump;
// the other steps cross the database once, whose waits are bounded well within a minute.
constexpr int kPrazoLongoMs = 120000;
// Bound for loads, captures, the clock, the interval and the journal calls.
constexpr int kPrazoMs = 60000;
// Attaching asks two small things of a service that answers them from memory.
constexpr int kPrazoAnexoMs = 30000;

// Shown only when no call reached the service, either because the client is not attached or
// because the bus reports no such service or object, so it is safe to say nothing was done.
const QString kIndisponivel = QStringLiteral("O serviço do Linkor não está disponível: nada foi feito.\r"
                                             "Aguarde o serviço voltar e tente de novo.");
// Shown when the call may have reached the service. This covers no reply, a timeout, a dropped
// bus, and every call still pending when the service leaves in Desconecta.
const QString kSemResposta = QStringLiteral("O serviço do Linkor não respondeu (saiu do ar ou demorou demais).\r"
                                            "A operação pode ter sido feita ou não: confira antes de repeti-la.");

// The window's texts break lines with a carriage return.
QString TextoDaJanela(QString texto)
{
    // Takes a copy and replaces every newline, so "a\nb" becomes "a\rb".
    return texto.replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

// What a failed call says to the operator.
QString MensagemDoErro(const QDBusError& erro)
{
    // Errors whose name ErroDoPosto accepts come from the service itself and carry a message meant
    // for the operator, so only their line breaks change. Every other error is classified by its
    // QDBusError type.
    if (ErroDoPosto(erro.name()))
        return TextoDaJanela(erro.message());
    switch (erro.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
        return kIndisponivel;
    case QDBusError::AccessDenied:
        return QStringLiteral("O acesso ao serviço do Linkor foi negado: o usuário precisa pertencer ao grupo "
                              "linkor.");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
        return kSemResposta;
    default:
        return QStringLiteral("Erro na comunicação com o serviço do Linkor: ") + erro.message();
    }
}

// A value received from the bus with its containers as plain Qt values: a dictionary, a list of
// dictionaries, a list of strings (QtDBus hands nested containers over still marshalled).
QVariant Simples(const QVariant& valor);

// Works on its own copy: each value is replaced in place by its unwrapped form, and the copy is
// returned.
QVariantMap SimplesMapa(QVariantMap mapa)
{
    for (auto item = mapa.begin(); item != mapa.end(); ++item)
        *item = Simples(*item);
    return mapa;
}

QList<QVariantMap> SimplesMapas(const QVariant& valor)
{
    QList<QVariantMap> mapas;
    // The list may arrive still marshalled, or already demarshalled because the constructor
    // registers QList<QVariantMap>. Any other type leaves the list empty.
    if (valor.metaType() == QMetaType::fromType<QDBusArgument>())
        mapas = qdbus_cast<QList<QVariantMap>>(valor.value<QDBusArgument>());
    else if (valor.metaType() == QMetaType::fromType<QList<QVariantMap>>())
        mapas = valor.value<QList<QVariantMap>>();
    for (QVariantMap& mapa : mapas)
        mapa = SimplesMapa(mapa);
    return mapas;
}

// Recurses through wrappers: a QDBusVariant is opened and its content unwrapped again. Values that
// are not QDBusArgument are already plain and come back unchanged.
QVariant Simples(const QVariant& valor)
{
    if (valor.metaType() == QMetaType::fromType<QDBusVariant>())
        return Simples(valor.value<QDBusVariant>().variant());
    if (valor.metaType() != QMetaType::fromType<QDBusArgument>())
        return valor;
    const QDBusArgument argumento = valor.value<QDBusArgument>();
    const QString assinatura = argumento.currentSignature();
    // The current signature picks the container. Signatures not listed here come back still
    // marshalled, untouched.
    if (assinatura == QLatin1String("a{sv}"))
        return SimplesMapa(qdbus_cast<QVariantMap>(argumento));
    if (assinatura == QLatin1String("aa{sv}"))
        return QVariant::fromValue(SimplesMapas(valor));
    if (assinatura == QLatin1String("as"))
        return qdbus_cast<QStringList>(argumento);
    if (assinatura == QLatin1String("av")) {
        QVariantList lista = qdbus_cast<QVariantList>(argumento);
        for (QVariant& item : lista)
            item = Simples(item);
        return lista;
    }
    return valor;
}

// Reads the reply's first argument; a reply with no arguments gives an empty QVariant and so an
// empty map.
QVariantMap MapaDe(const QDBusMessage& resposta)
{
    return TPostoRemoto::MapaRecebido(resposta.arguments().value(0));
}

QString NomeFiltro(TFiltroDiario filtro)
{
    switch (filtro) {
    case TFiltroDiario::Aguardando:
        return QStringLiteral("aguardando");
    case TFiltroDiario::Retidos:
        return QStringLiteral("retidos");
    case TFiltroDiario::Descartados:
        return QStringLiteral("descartados");
    case TFiltroDiario::Sumidos:
        return QStringLiteral("sumidos");
    case TFiltroDiario::Todos:
        break;
    }
    return {};
}

// A journal entry as ListaDiario gives it (the fields the listing shows).
TEntradaDiario EntradaDe(const QVariantMap& mapa)
{
    TEntradaDiario entrada;
    entrada.Numero = mapa.value(QStringLiteral("Numero")).toLongLong();
    // LidoEm is parsed in a fixed format; text in any other form gives an invalid QDateTime.
    entrada.LidoEm = QDateTime::fromString(mapa.value(QStringLiteral("LidoEm")).toString(),
                                           QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // A state name EstadoDoNome does not know is read as Aguardando.
    entrada.Estado = EstadoDoNome(mapa.value(QStringLiteral("Estado")).toString()).value_or(TEstadoEntrada::Aguardando);
    entrada.Campos.Id = mapa.value(QStringLiteral("Id")).toInt();
    entrada.Campos.Bico = mapa.value(QStringLiteral("Bico")).toString();
    entrada.Campos.Data = mapa.value(QStringLiteral("Data")).toString();
    entrada.Campos.Hora = mapa.value(QStringLiteral("Hora")).toString();
    entrada.Campos.Litragem = mapa.value(QStringLiteral("Litragem")).toDouble();
    // The total arrives as a double and is kept scaled by 10000 and rounded, so 12.345 becomes
    // 123450.
    entrada.Campos.ValorTotal = qRound64(mapa.value(QStringLiteral("ValorTotal")).toDouble() * 10000.0);
    entrada.Motivo = mapa.value(QStringLiteral("Motivo")).toString();
    return entrada;
}

} // namespace

// State shared between TPostoRemoto and the callbacks it connects. The lambdas capture this
// struct's pointer, and the watchers they run on are children of Q.
struct TPostoRemoto::TDados {
    TPostoRemoto* Q;
    QDBusConnection Conexao;
    QDBusServiceWatcher* Vigia = nullptr;
    // Becomes true only after both attach replies have arrived. While it is false, steps are
    // refused and incoming lines and messages are dropped.
    bool Conectado = false;
    // Each attach, and each loss, begins a new generation: what an older one asked is dropped.
    quint64 Geracao = 0;
    // Filled by GetAll, merged by PropertiesChanged and cleared on loss. Its emptiness tells
    // RecebePropriedades that no GetAll has landed yet.
    QVariantMap Propriedades;
    // How this client's operator writes numbers; see ParaViagem.
    TConfiguracaoRegional Regional = TConfiguracaoRegional::DoSistema();

    // Rows on their way to the service, their numbers in the form they travel in.
    template <class T>
    QVariant Enviadas(QList<T> linhas) const
    {
        // Converts the numbers in this by-value copy, so the caller's rows keep the operator's
        // form.
        ParaViagem(linhas, Regional);
        return QVariant::fromValue(ParaMapas(linhas));
    }
    // The calls waiting for the service, each with how it is answered should the service go.
    QHash<QDBusPendingCallWatcher*, std::function<void(const QString&)>> Pendentes;

    TDados(TPostoRemoto* q, QDBusConnection conexao) : Q(q), Conexao(std::move(conexao)) {}

    QString Propriedade(const QString& nome) const
    {
        // Stays empty while not attached, even when GetAll has already filled the map but
        // LinhasDoDia has not answered.
        return Conectado ? Propriedades.value(nome).toString() : QString();
    }

    // Asks `metodo` with `argumentos`; `le` makes the answer of a reply. The answer runs on
    // `dono`'s thread, later, while it lives.
    template <class T>
    void Chama(QObject* dono, const QString& metodo, const QVariantList& argumentos, int prazoMs,
               std::function<TRespostaOperacao<T>(const QDBusMessage&)> le, TConclusao<T> concluido,
               std::function<void(const TRespostaOperacao<T>&)> antes = {})
    {
        // Every answer is delivered queued on dono's thread, including failures found at once such
        // as not being attached, so concluido never runs inside the caller's own call. dono is
        // checked again on delivery because it may die while the call is queued. antes runs only
        // on success, and always before concluido.
        auto responde = [dono = QPointer<QObject>(dono), antes, concluido](const TRespostaOperacao<T>& resposta) {
            if (!dono || !concluido)
                return;
            QMetaObject::invokeMethod(
                dono.data(),
                [dono, antes, concluido, resposta] {
                    if (!dono)
                        return;
                    if (antes && !resposta.Falhou())
                        antes(resposta);
                    concluido(resposta);
                },
                Qt::QueuedConnection);
        };
        // A failure is a response with only Erro set.
        auto falha = [responde](const QString& erro) {
            TRespostaOperacao<T> resposta;
            resposta.Erro = erro;
            responde(resposta);
        };
        // Nothing is sent while not attached.
        if (!Conectado)
            return falha(kIndisponivel);
        QDBusMessage pedido = QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto, kInterfacePosto, metodo);
        pedido.setArguments(argumentos);
        // prazoMs becomes the call's timeout, after which the reply is an error that
        // MensagemDoErro maps to kSemResposta. The watcher is a child of Q.
        auto* vigia = new QDBusPendingCallWatcher(Conexao.asyncCall(pedido, prazoMs), Q);
        // Keeps the failure path so Desconecta can answer this call if the service leaves before
        // replying.
        Pendentes.insert(vigia, falha);
        QObject::connect(vigia, &QDBusPendingCallWatcher::finished, Q, [this, vigia, le, responde, falha] {
            vigia->deleteLater();
            // When Desconecta has already taken and answered this entry, the removal finds nothing
            // and the late reply is ignored, so concluido runs at most once.
            if (!Pendentes.remove(vigia))
                return; // answered when the service went away
            const QDBusMessage resposta = vigia->reply();
            // An error message, not a reply, becomes the operator's text.
            if (resposta.type() != QDBusMessage::ReplyMessage)
                return falha(MensagemDoErro(vigia->error()));
            responde(le(resposta));
        });
    }

    template <class T>
    void Carrega(QObject* dono, const QString& metodo, TConclusao<QList<T>> concluido)
    {
        // A load sends no arguments. Its reply's first argument is a list of dictionaries that
        // DeMapas turns into rows, then DaViagem writes their numbers in this side's form.
        // Regional is captured at call time, so a DefineRegional made mid-call does not touch this
        // answer.
        Chama<QList<T>>(
            dono, metodo, {}, kPrazoMs,
            [regional = Regional](const QDBusMessage& resposta) {
                TRespostaOperacao<QList<T>> valor;
                valor.Dados = DeMapas<T>(SimplesMapas(resposta.arguments().value(0)));
                DaViagem(valor.Dados, regional);
                return valor;
            },
            std::move(concluido));
    }

    template <class T>
    void Passo(QObject* dono, const QString& metodo, const QVariantList& argumentos, int prazoMs,
               TConclusao<T> concluido, std::function<void(const TRespostaOperacao<T>&)> antes = {})
    {
        // A step's reply is a single dictionary read by RespostaDeMapa, with its numbers converted
        // the same way as in Carrega.
        Chama<T>(
            dono, metodo, argumentos, prazoMs,
            [regional = Regional](const QDBusMessage& resposta) {
                TRespostaOperacao<T> valor = RespostaDeMapa<T>(MapaDe(resposta));
                DaViagem(valor.Dados, regional);
                return valor;
            },
            std::move(concluido),
            std::move(antes));
    }

    // The service is there (again): its state, then the day's lines.
    void Anexa()
    {
        // For example, if this attach takes generation 3 and the service leaves before either
        // reply arrives, Desconecta raises the counter to 4, and both handlers below see the
        // mismatch and stop.
        const quint64 geracao = ++Geracao;
        QDBusMessage pedido = QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto, kPropriedades,
                                                              QStringLiteral("GetAll"));
        // GetAll takes the interface whose properties are wanted.
        pedido << kInterfacePosto;
        auto* vigia = new QDBusPendingCallWatcher(Conexao.asyncCall(pedido, kPrazoAnexoMs), Q);
        QObject::connect(vigia, &QDBusPendingCallWatcher::finished, Q, [this, vigia, geracao] {
            vigia->deleteLater();
            if (geracao != Geracao || vigia->isError())
                return; // not there after all, or gone meanwhile: its return starts again
            Propriedades = MapaDe(vigia->reply());
            const QDBusMessage dia = QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto, kInterfacePosto,
                                                                    QStringLiteral("LinhasDoDia"));
            auto* vigiaDia = new QDBusPendingCallWatcher(Conexao.asyncCall(dia, kPrazoAnexoMs), Q);
            QObject::connect(vigiaDia, &QDBusPendingCallWatcher::finished, Q, [this, vigiaDia, geracao] {
                vigiaDia->deleteLater();
                if (geracao != Geracao || vigiaDia->isError())
                    return;
                // The service's signals come in order with its replies: a line stored before it
                // answered is in this list, one after comes as a signal once attached.
                Conectado = true;
                // The day's lines go out before ConexaoAlterada(true), so a listener for the
                // attach already has them.
                emit Q->DiaCarregado(vigiaDia->reply().arguments().value(0).toStringList());
                emit Q->ConexaoAlterada(true);
                emit Q->StatusAlterado(Propriedade(QStringLiteral("Status")));
                emit Q->AvisoAlterado(Propriedade(QStringLiteral("Aviso")));
            });
        });
    }

    // The service left the bus: every call waiting is answered now.
    void Desconecta()
    {
        // Makes any attach still in flight stale.
        ++Geracao;
        const bool estava = Conectado;
        Conectado = false;
        Propriedades.clear();
        // Pendentes is emptied before any callback runs, so a watcher that still finishes finds no
        // entry and does nothing.
        const auto pendentes = std::exchange(Pendentes, {});
        for (auto pendente = pendentes.cbegin(); pendente != pendentes.cend(); ++pendente) {
            pendente.key()->deleteLater();
            pendente.value()(kSemResposta);
        }
        // A loss during an attach that never completed emits nothing, because the client was never
        // reported attached.
        if (estava)
            emit Q->ConexaoAlterada(false);
    }
};

TPostoRemoto::TPostoRemoto(QDBusConnection conexao, QObject* parent)
    : QObject(parent), F(std::make_unique<TDados>(this, conexao))
{
    // Needed to send rows as a list of dictionaries (Enviadas, Bloqueia) and to read them back in
    // SimplesMapas.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    F->Vigia = new QDBusServiceWatcher(kNomeBarramento, conexao, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(F->Vigia, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& antigo, const QString& novo) {
                // A name appearing has an empty old owner and a name vanishing has an empty new
                // one. A hand-over between owners does both, loss first.
                if (!antigo.isEmpty())
                    F->Desconecta();
                if (!novo.isEmpty())
                    F->Anexa();
            });
    // Matched by the name: QtDBus follows its owner.
    conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto, QStringLiteral("LinhaAbastecimento"), this,
                    SLOT(RecebeLinha(QString)));
    conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto, QStringLiteral("Mensagem"), this,
                    SLOT(RecebeMensagem(QString)));
    // Property changes for every interface arrive here; RecebePropriedades keeps only the
    // station's.
    conexao.connect(kNomeBarramento, kCaminhoPosto, kPropriedades, QStringLiteral("PropertiesChanged"), this,
                    SLOT(RecebePropriedades(QString, QVariantMap, QStringList)));
    // Tries at once; if the service is absent, GetAll fails quietly and the watcher attaches when
    // the name appears.
    F->Anexa();
}

// Deleting the watchers directly means no finished handler fires and no failure callback is
// called.
TPostoRemoto::~TPostoRemoto()
{
    // Nothing is answered from here on: the askers are told nothing by a client that is going.
    for (QDBusPendingCallWatcher* vigia : F->Pendentes.keys())
        delete vigia;
    F->Pendentes.clear();
}

// Blocks the calling thread for at most prazoMs on a Get of the Posto property.
bool TPostoRemoto::ServicoPresente(QDBusConnection conexao, const QString& pasta, int prazoMs)
{
    if (!conexao.isConnected())
        return false;
    QDBusMessage pedido = QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto, kPropriedades,
                                                          QStringLiteral("Get"));
    pedido << kInterfacePosto << QStringLiteral("Posto");
    const QDBusMessage resposta = conexao.call(pedido, QDBus::Block, prazoMs);
    if (resposta.type() != QDBusMessage::ReplyMessage)
        return false;
    // With no folder given, any reply at all is enough.
    if (pasta.isEmpty())
        return true;
    const QString servido = Simples(resposta.arguments().value(0)).toString();
    const QFileInfo info(pasta);
    const QString canonico = info.canonicalFilePath();
    // The folder is compared by canonical path, or by absolute path when canonicalFilePath is
    // empty because the folder does not exist. An empty served path never matches.
    return !servido.isEmpty() && servido == (canonico.isEmpty() ? info.absoluteFilePath() : canonico);
}

QVariantMap TPostoRemoto::MapaRecebido(const QVariant& valor)
{
    // A value that is not a dictionary gives an empty map.
    return Simples(valor).toMap();
}

void TPostoRemoto::DefineRegional(const TConfiguracaoRegional& regional)
{
    // Only calls made afterwards use it; calls in flight keep the copy they captured.
    F->Regional = regional;
}

bool TPostoRemoto::Conectado() const
{
    return F->Conectado;
}

QString TPostoRemoto::Status() const
{
    return F->Propriedade(QStringLiteral("Status"));
}

QString TPostoRemoto::Aviso() const
{
    return F->Propriedade(QStringLiteral("Aviso"));
}

QString TPostoRemoto::Versao() const
{
    return F->Propriedade(QStringLiteral("Versao"));
}

void TPostoRemoto::RecebeLinha(const QString& linha)
{
    // Lines arriving before attach are dropped, since the LinhasDoDia list sent at attach covers
    // them.
    if (F->Conectado)
        emit LinhaAbastecimento(linha);
}

void TPostoRemoto::RecebeMensagem(const QString& texto)
{
    if (F->Conectado)
        emit Mensagem(texto);
}

void TPostoRemoto::RecebePropriedades(const QString& interface, const QVariantMap& alteradas, const QStringList&)
{
    if (interface != kInterfacePosto || F->Propriedades.isEmpty())
        return; // not attached yet: GetAll brings them
    // Snapshots the published values before the merge, so only real changes are signalled.
    const QString status = Status();
    const QString aviso = Aviso();
    // Changed values are merged unwrapped; the invalidated names are not read.
    for (auto item = alteradas.cbegin(); item != alteradas.cend(); ++item)
        F->Propriedades.insert(item.key(), Simples(item.value()));
    // Values are merged between GetAll and the end of attach too, but signals wait: Anexa emits
    // the current state when it attaches.
    if (!F->Conectado)
        return;
    if (Status() != status)
        emit StatusAlterado(Status());
    if (Aviso() != aviso)
        emit AvisoAlterado(Aviso());
}

void TPostoRemoto::CarregaPrecos(QObject* dono, TConclusao<QList<TLinhaPreco>> concluido)
{
    F->Carrega<TLinhaPreco>(dono, QStringLiteral("CarregaPrecos"), std::move(concluido));
}

void TPostoRemoto::CarregaEncerrantes(QObject* dono, TConclusao<QList<TLinhaEncerrante>> concluido)
{
    F->Carrega<TLinhaEncerrante>(dono, QStringLiteral("CarregaEncerrantes"), std::move(concluido));
}

void TPostoRemoto::CarregaBloqueio(QObject* dono, TConclusao<QList<TBicoBloqueio>> concluido)
{
    F->Carrega<TBicoBloqueio>(dono, QStringLiteral("CarregaBloqueio"), std::move(concluido));
}

void TPostoRemoto::LeEncerrantes(QObject* dono, const TSolicitante&, const QList<TLinhaEncerrante>& linhas,
                                 TProgressoLeitura progresso, TConclusao<TLeituraEncerrantes> concluido)
{
    // The service reads every nozzle before it answers: each marked row's progress is told then,
    // in order, before the answer, so a dialog that fills its grid from it shows every reading.
    std::function<void(const TRespostaOperacao<TLeituraEncerrantes>&)> antes;
    // The index i is the row's position in the returned list, and the error text passed is empty.
    if (progresso)
        antes = [progresso](const TRespostaOperacao<TLeituraEncerrantes>& resposta) {
            const QList<TLinhaEncerrante>& lidas = resposta.Dados.Linhas;
            for (qsizetype i = 0; i < lidas.size(); ++i)
                if (lidas[i].Marcado)
                    progresso(static_cast<int>(i), lidas[i], QString());
        };
    F->Passo<TLeituraEncerrantes>(dono, QStringLiteral("LeLinhasEncerrantes"), {F->Enviadas(linhas)},
                                  kPrazoLongoMs, std::move(concluido), std::move(antes));
}

void TPostoRemoto::GravaEncerrantes(QObject* dono, const TSolicitante&, const QList<TLinhaEncerrante>& linhas,
                                    TProgressoGravacao, TConclusao<TResultadoGravacao> concluido)
{
    // Progress is not reported; the single answer carries the result.
    F->Passo<TResultadoGravacao>(dono, QStringLiteral("GravaLinhasEncerrantes"),
                                 {F->Enviadas(linhas)}, kPrazoLongoMs, std::move(concluido));
}

void TPostoRemoto::GravaPrecos(QObject* dono, const TSolicitante&, const QList<TLinhaPreco>& linhas,
                               TConclusao<TResultadoPrecos> concluido)
{
    F->Passo<TResultadoPrecos>(dono, QStringLiteral("GravaLinhasPrecos"), {F->Enviadas(linhas)},
                               kPrazoLongoMs, std::move(concluido));
}

void TPostoRemoto::Bloqueia(QObject* dono, const TSolicitante&, const QList<TBicoBloqueio>& bicos,
                            TConclusao<TResultadoBloqueio> concluido)
{
    F->Passo<TResultadoBloqueio>(dono, QStringLiteral("BloqueiaLinhas"), {QVariant::fromValue(ParaMapas(bicos))},
                                 kPrazoLongoMs, std::move(concluido));
}

void TPostoRemoto::PausaLeitura(QObject* dono, TConclusao<TVazio> concluido)
{
    // With no owner, nothing is answered.
    if (!dono)
        return;
    QPointer<QObject> guarda(dono);
    // Answers with an empty result, queued on dono's thread like every other answer.
    QMetaObject::invokeMethod(
        dono,
        [guarda, concluido] {
            if (guarda && concluido)
                concluido({});
        },
        Qt::QueuedConnection);
}

// Nothing to resume, since PausaLeitura pauses nothing.
void TPostoRemoto::RetomaLeitura(QObject*) {}

void TPostoRemoto::Captura(QObject* dono, const TSolicitante&, qint32 id, const QString& texto,
                           TConclusao<TResultadoCaptura> concluido)
{
    // Sends the id and the text exactly as given.
    F->Passo<TResultadoCaptura>(dono, QStringLiteral("CapturaPorId"), {id, texto}, kPrazoMs, std::move(concluido));
}

void TPostoRemoto::AcertaRelogio(QObject* dono, const TSolicitante&, TConclusao<TResultadoRelogio> concluido)
{
    F->Passo<TResultadoRelogio>(dono, QStringLiteral("SincronizaRelogio"), {}, kPrazoMs, std::move(concluido));
}

void TPostoRemoto::AlteraIntervalo(QObject* dono, const TSolicitante&, const QString& segundos,
                                   TConclusao<TResultadoIntervalo> concluido)
{
    // The seconds travel as text and are not checked here.
    F->Passo<TResultadoIntervalo>(dono, QStringLiteral("AlteraIntervalo"), {segundos}, kPrazoMs, std::move(concluido));
}

void TPostoRemoto::ListaDiario(QObject* dono, TFiltroDiario filtro, const QDate& dia,
                               TConclusao<QList<TEntradaDiario>> concluido)
{
    // An invalid day is sent as an empty string; a valid one travels in dd/MM/yyyy form.
    const QString textoDia = dia.isValid() ? dia.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    // Uses Chama directly because journal entries are read by EntradaDe, not by DeMapas, and get
    // no regional conversion.
    F->Chama<QList<TEntradaDiario>>(
        dono, QStringLiteral("ListaDiario"), {NomeFiltro(filtro), textoDia}, kPrazoMs,
        [](const QDBusMessage& resposta) {
            TRespostaOperacao<QList<TEntradaDiario>> valor;
            for (const QVariantMap& mapa : SimplesMapas(resposta.arguments().value(0)))
                valor.Dados << EntradaDe(mapa);
            return valor;
        },
        std::move(concluido));
}

void TPostoRemoto::ReenviaDiario(QObject* dono, const TSolicitante&, qint64 numero, bool novaSequencia,
                                 TConclusao<TResultadoReenvio> concluido)
{
    F->Chama<TResultadoReenvio>(
        dono, QStringLiteral("ReenviaDiario"), {qlonglong(numero), novaSequencia}, kPrazoMs,
        [](const QDBusMessage& resposta) {
            // "Nenhuma entrada ...", "1 entrada voltou ...", "N entradas voltaram ..."
            static const QRegularExpression kQuantas(QStringLiteral("^(\\d+) "));
            TRespostaOperacao<TResultadoReenvio> valor;
            // The count is taken from the reply text's leading digits, so "3 entradas voltaram"
            // gives 3. "Nenhuma" has no match, so the capture is empty and toInt gives 0.
            valor.Dados.Quantas = kQuantas.match(resposta.arguments().value(0).toString()).captured(1).toInt();
            return valor;
        },
        std::move(concluido));
}
