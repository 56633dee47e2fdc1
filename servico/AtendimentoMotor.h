#pragma once
// The operator's steps asked on the bus, served by this process's engine through the same
// interface the window's dialogs use (TOperacoesPosto): each call becomes the dialog's steps in
// order, loading the station's list, marking the nozzles named, acting, and is answered from the
// last step's completion on this object's thread, which never waits for the engine.
#include "AtendimentoOperador.h"
#include "OperacoesPosto.h"
#include "Regional.h"

#include <QHash>
#include <QObject>

#include <functional>

class TAtendimentoMotor : public QObject, public TAtendimentoOperador {
public:
    // `regional`: the engine's regional settings, in which its rows' numbers are written.
    // `aposOperacao`, when given, runs after every step that may have changed the published state
    // (the interval).
    TAtendimentoMotor(TOperacoesPosto& operacoes, const TConfiguracaoRegional& regional,
                      std::function<void()> aposOperacao = {}, QObject* parent = nullptr)
        : QObject(parent), FOperacoes(operacoes), FRegional(regional), FAposOperacao(std::move(aposOperacao))
    {
    }

    void Bicos(const TChamadaOperador& chamada) override;
    void LeEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos) override;
    void GravaEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos) override;
    void AlteraPrecos(const TChamadaOperador& chamada, const QStringList& bicos, const QStringList& precos) override;
    void Bloqueia(const TChamadaOperador& chamada, const QStringList& bicos, bool bloquear) override;
    void Captura(const TChamadaOperador& chamada, int id) override;
    void AcertaRelogio(const TChamadaOperador& chamada) override;
    void DefineIntervalo(const TChamadaOperador& chamada, int segundos) override;
    void ListaDiario(const TChamadaOperador& chamada, const QString& filtro, const QString& dia) override;
    void ReenviaDiario(const TChamadaOperador& chamada, qint64 numero, bool novaSequencia) override;
    void CarregaPrecos(const TChamadaOperador& chamada) override;
    void CarregaEncerrantes(const TChamadaOperador& chamada) override;
    void CarregaBloqueio(const TChamadaOperador& chamada) override;
    void LeLinhasEncerrantes(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas) override;
    void GravaLinhasEncerrantes(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas) override;
    void GravaLinhasPrecos(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas) override;
    void BloqueiaLinhas(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas) override;
    void CapturaPorId(const TChamadaOperador& chamada, int id, const QString& texto) override;
    void SincronizaRelogio(const TChamadaOperador& chamada) override;
    void AlteraIntervalo(const TChamadaOperador& chamada, const QString& segundos) override;

    // A reading row as the bus carries it.
    static QVariantMap Leitura(const TLinhaEncerrante& linha);

private:
    // The totalizer rows with the nozzles named marked (none named: every nozzle on the
    // concentrator), then `segue` with them; the caller gets the error when a nozzle is not the
    // station's or not on the concentrator.
    void MarcaEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos,
                          std::function<void(QList<TLinhaEncerrante>)> segue);

    // The totalizers the pumps gave a client's last reading (nozzle → Final, in the engine's
    // regional settings), by its bus name: what that client's recording may store.
    void GuardaLeituras(const QString& remetente, QHash<QString, QString> lidas);
    QHash<QString, QString> Leituras(const QString& remetente) const;
    static constexpr qsizetype kLeiturasGuardadas = 8;

    TOperacoesPosto& FOperacoes;
    TConfiguracaoRegional FRegional;
    std::function<void()> FAposOperacao;
    QList<std::pair<QString, QHash<QString, QString>>> FLeituras;
};
