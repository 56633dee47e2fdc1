#pragma once
// The station as the service publishes it on the bus. It lives on the main thread and holds a copy
// of what the engine last said (fed by queued calls from the engine's signals), so that a client's
// question is answered at once from here: the bus never waits for the engine, and the engine never
// waits for the bus. The adaptor generated from br.com.linkor.Posto1.xml reads its properties,
// calls its slots and relays its signals.
#include "AtendimentoOperador.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class TPostoPublicado : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Versao READ Versao)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QString Aviso READ Aviso)
    Q_PROPERTY(QString TipoAviso READ TipoAviso)
    Q_PROPERTY(qlonglong Aguardando READ Aguardando)
    Q_PROPERTY(qlonglong Retidos READ Retidos)
    Q_PROPERTY(QString UltimoGravado READ UltimoGravado)
    Q_PROPERTY(int AbastecimentosDoDia READ AbastecimentosDoDia)
    Q_PROPERTY(int IntervaloLeitura READ IntervaloLeitura)
    Q_PROPERTY(bool ModoTag READ ModoTag)
    Q_PROPERTY(QString Posto READ Posto)
public:
    // The engine's state that changes between ticks, as the engine's thread last saw it.
    struct TEstado {
        QString Status;
        QString Aviso;
        QString TipoAviso;
        qint64 Aguardando = 0;
        qint64 Retidos = 0;
        int IntervaloLeitura = 0; // seconds
        bool ModoTag = false;
        bool operator==(const TEstado&) const = default;
    };

    explicit TPostoPublicado(const QString& versao, QObject* parent = nullptr);

    // Exports the object on `conexao`, then asks for the station's name. False, with the reason in
    // Portuguese in `erro`, when there is no bus or it refuses either; nothing stays exported then.
    bool Registra(QDBusConnection conexao, QString* erro);
    // Whether the name is still held on a live connection (a bus that restarted drops it).
    bool NoBarramento() const { return FConexao && FConexao->isConnected(); }

    // What the engine said, on this object's thread.
    void DefineEstado(const TEstado& estado);
    // The day's log as the pane shows it: at start-up and when a new day begins.
    void DefineDia(const QStringList& linhas);
    // A fueling stored: its log line.
    void AcrescentaLinha(const QString& linha);
    // A box the engine would show.
    void Mostra(const QString& texto) { emit Mensagem(texto); }
    // Who serves the operator's steps; until given (or with none) each is refused with a message.
    void DefineAtendimento(TAtendimentoOperador* atendimento) { FAtendimento = atendimento; }

    const QString& Versao() const { return FVersao; }
    const QString& Status() const { return FEstado.Status; }
    const QString& Aviso() const { return FEstado.Aviso; }
    const QString& TipoAviso() const { return FEstado.TipoAviso; }
    qlonglong Aguardando() const { return FEstado.Aguardando; }
    qlonglong Retidos() const { return FEstado.Retidos; }
    const QString& UltimoGravado() const { return FUltimoGravado; }
    int AbastecimentosDoDia() const { return static_cast<int>(FLinhas.size()); }
    int IntervaloLeitura() const { return FEstado.IntervaloLeitura; }
    bool ModoTag() const { return FEstado.ModoTag; }
    const QString& Posto() const { return FPosto; }
    // The station folder served, before Registra: kept as its canonical absolute path.
    void DefinePosto(const QString& pasta);

    // "DD/MM/AAAA HH:MM:SS BICO" of a fueling log line (its first three columns); empty for a line
    // of another form.
    static QString DataHoraBico(const QString& linha);
    // The status text without the polling animation (the trailing full stops), which would change
    // it every tick.
    static QString SemAnimacao(const QString& status);

public slots:
    QStringList LinhasDoDia() const { return FLinhas; }
    // The operator's steps come here: each hands its work to the engine's job queue and answers
    // the caller later (QDBusMessage::setDelayedReply), never holding this thread. What they
    // return is never sent.
    QList<QVariantMap> Bicos();
    QList<QVariantMap> LeEncerrantes(const QStringList& bicos);
    QList<QVariantMap> GravaEncerrantes(const QStringList& bicos, QString& mensagem);
    QString AlteraPrecos(const QStringList& bicos, const QStringList& precos);
    QString Bloqueia(const QStringList& bicos);
    QString Libera(const QStringList& bicos);
    QString Captura(int id);
    QString AcertaRelogio();
    QString DefineIntervalo(int segundos);
    QList<QVariantMap> ListaDiario(const QString& filtro, const QString& dia);
    QString ReenviaDiario(qlonglong numero, bool novaSequencia);
    QList<QVariantMap> CarregaPrecos();
    QList<QVariantMap> CarregaEncerrantes();
    QList<QVariantMap> CarregaBloqueio();
    QVariantMap LeLinhasEncerrantes(const QList<QVariantMap>& linhas);
    QVariantMap GravaLinhasEncerrantes(const QList<QVariantMap>& linhas);
    QVariantMap GravaLinhasPrecos(const QList<QVariantMap>& linhas);
    QVariantMap BloqueiaLinhas(const QList<QVariantMap>& linhas);
    QVariantMap CapturaPorId(int id, const QString& texto);
    QVariantMap SincronizaRelogio();
    QVariantMap AlteraIntervalo(const QString& segundos);

signals:
    void LinhaAbastecimento(const QString& linha);
    void AvisoAlterado(const QString& aviso, const QString& tipo);
    void Mensagem(const QString& texto);

private:
    // org.freedesktop.DBus.Properties.PropertiesChanged for what changed, when exported.
    void AnunciaAlteradas(const QVariantMap& alteradas);
    // The call being served, its reply delayed, for the operator's step; none (the caller answered
    // with a named error already) when nobody serves the steps, the caller cannot be named, its
    // arguments have a `problema`, or it already waits for kMaximoPorCliente answers.
    std::optional<TChamadaOperador> Chamada(const QString& problema = {});
    // The login name of whoever sent the call being served, from the bus; none (the caller
    // answered with an error already) when the bus or the system cannot name it.
    std::optional<QString> UsuarioDaChamada();
    // The calling process's name, for LogOperacoes; empty when the bus or /proc cannot tell.
    QString ProgramaDaChamada();

    // Calls waiting for their answer, by the caller's bus name; shared with the calls themselves,
    // which may be dropped on the engine's thread.
    struct TVezes {
        QMutex Trava;
        QHash<QString, int> EmCurso;
    };
    static constexpr int kMaximoPorCliente = 2;
    std::shared_ptr<TVezes> FVezes = std::make_shared<TVezes>();

    QString FVersao;
    TEstado FEstado;
    QStringList FLinhas;
    QString FUltimoGravado;
    QString FPosto;
    std::optional<QDBusConnection> FConexao;
    TAtendimentoOperador* FAtendimento = nullptr;
};
