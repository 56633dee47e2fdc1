#pragma once
// The station served by linkor-servico, as a client on the system bus sees it: the operator's
// steps (TOperacoesPosto, the same interface the window's dialogs use with an engine of their
// own) carried to the service, and the service's state and fueling lines as signals. It attaches
// whenever the service is on the bus and says so when it goes away; no call ever blocks the
// caller's thread.
#include "OperacoesPosto.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TPostoRemoto : public QObject, public TOperacoesPosto {
    Q_OBJECT
public:
    // Watches the station's name on `conexao`; attaches at once when the service is there, and
    // again each time it comes back.
    explicit TPostoRemoto(QDBusConnection conexao, QObject* parent = nullptr);
    ~TPostoRemoto() override;

    // Whether a service is on `conexao` now serving the station folder `pasta` (empty: any
    // station). Bounded: false when the bus does not answer within `prazoMs`.
    static bool ServicoPresente(QDBusConnection conexao, const QString& pasta, int prazoMs = 2000);

    // A dictionary as a reply carries it, its nested containers (rows, lists of text) made plain
    // values, as OperacoesMapa.h reads them.
    static QVariantMap MapaRecebido(const QVariant& valor);

    // The regional settings the rows' numbers are written in on this side (the operator's; the
    // system's until given). The service writes its own; each side converts.
    void DefineRegional(const TConfiguracaoRegional& regional);

    bool Conectado() const;
    // The service's state as last published (empty while not attached).
    QString Status() const;
    QString Aviso() const;
    QString Versao() const;

    // TOperacoesPosto. A step asked while not attached, or whose call fails on the bus (the
    // service gone mid-call, no answer within the bound), is answered with Erro in Portuguese.
    // PausaLeitura answers at once and pauses nothing: a box waiting for a person at one client
    // never stops the service's polling (the capture itself runs between two polls).
    void CarregaPrecos(QObject* dono, TConclusao<QList<TLinhaPreco>> concluido) override;
    void CarregaEncerrantes(QObject* dono, TConclusao<QList<TLinhaEncerrante>> concluido) override;
    void CarregaBloqueio(QObject* dono, TConclusao<QList<TBicoBloqueio>> concluido) override;
    void LeEncerrantes(QObject* dono, const TSolicitante& usuario, const QList<TLinhaEncerrante>& linhas,
                       TProgressoLeitura progresso, TConclusao<TLeituraEncerrantes> concluido) override;
    void GravaEncerrantes(QObject* dono, const TSolicitante& usuario, const QList<TLinhaEncerrante>& linhas,
                          TProgressoGravacao progresso, TConclusao<TResultadoGravacao> concluido) override;
    void GravaPrecos(QObject* dono, const TSolicitante& usuario, const QList<TLinhaPreco>& linhas,
                     TConclusao<TResultadoPrecos> concluido) override;
    void Bloqueia(QObject* dono, const TSolicitante& usuario, const QList<TBicoBloqueio>& bicos,
                  TConclusao<TResultadoBloqueio> concluido) override;
    void PausaLeitura(QObject* dono, TConclusao<TVazio> concluido) override;
    void RetomaLeitura(QObject* dono) override;
    void Captura(QObject* dono, const TSolicitante& usuario, qint32 id, const QString& texto,
                 TConclusao<TResultadoCaptura> concluido) override;
    void AcertaRelogio(QObject* dono, const TSolicitante& usuario, TConclusao<TResultadoRelogio> concluido) override;
    void AlteraIntervalo(QObject* dono, const TSolicitante& usuario, const QString& segundos,
                         TConclusao<TResultadoIntervalo> concluido) override;
    void ListaDiario(QObject* dono, TFiltroDiario filtro, const QDate& dia,
                     TConclusao<QList<TEntradaDiario>> concluido) override;
    void ReenviaDiario(QObject* dono, const TSolicitante& usuario, qint64 numero, bool novaSequencia,
                       TConclusao<TResultadoReenvio> concluido) override;

signals:
    // Attached (the day's lines already sent by DiaCarregado) or the service gone.
    void ConexaoAlterada(bool conectado);
    // The day's fueling lines, oldest first, at each attach.
    void DiaCarregado(const QStringList& linhas);
    // A fueling stored by the service: its line as the pane shows it.
    void LinhaAbastecimento(const QString& linha);
    void StatusAlterado(const QString& status);
    // The notice, one paragraph per line; empty when all is well again.
    void AvisoAlterado(const QString& aviso);
    // A box the service would show: "Caption: text".
    void Mensagem(const QString& texto);

private slots:
    // The service's signals, heard on the bus.
    void RecebeLinha(const QString& linha);
    void RecebeMensagem(const QString& texto);
    void RecebePropriedades(const QString& interface, const QVariantMap& alteradas, const QStringList& invalidadas);

private:
    struct TDados;
    std::unique_ptr<TDados> F;
};
