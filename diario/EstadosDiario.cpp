// The journal's state changes: each one UPDATE conditioned on the states TransicaoPermitida lets it
// leave, so the engine and the technician's tool, working on the same file, never undo each other.
#include "Diario.h"
#include "SqliteDiario.h"

#include <QByteArrayList>

using namespace DiarioSqlite;

namespace {

QByteArray Predicado(TSituacaoEntrada situacao)
{
    switch (situacao) {
    case TSituacaoEntrada::Aguardando:
        return "estado = 'aguardando'";
    case TSituacaoEntrada::Gravado:
        return "(estado = 'gravado' AND sumido = 0)";
    case TSituacaoEntrada::Sumido:
        return "(estado = 'gravado' AND sumido <> 0)";
    case TSituacaoEntrada::Retido:
        return "estado = 'retido'";
    case TSituacaoEntrada::Descartado:
        return "estado = 'descartado'";
    case TSituacaoEntrada::Repetido:
        return "estado = 'repetido'";
    }
    return "0";
}

// The states a change to `para` may leave: those of `de` (every one when empty) the table allows.
QByteArray Origens(TSituacaoEntrada para, const QList<TSituacaoEntrada>& de)
{
    QByteArrayList partes;
    for (TSituacaoEntrada s : kSituacoesEntrada)
        if ((de.isEmpty() || de.contains(s)) && TransicaoPermitida(s, para))
            partes << Predicado(s);
    return partes.isEmpty() ? QByteArray("0") : '(' + partes.join(" OR ") + ')';
}

QList<TSituacaoEntrada> Origem(std::optional<TSituacaoEntrada> de)
{
    return de ? QList<TSituacaoEntrada>{*de} : QList<TSituacaoEntrada>{};
}

// A technician changes no entry the forwarder claimed: its row may be in MvAbast already.
const char* const kNaoGravando = "gravando = 0";

// One change, inside the caller's transaction: `atribuicoes` (its parameters bound by `liga`) for
// entry `numero` (every entry when empty) while it is in one of the states it may leave. Returns
// how many entries changed.
// `condicao` narrows it further.
template <typename L>
int Muda(sqlite3* banco, std::optional<qint64> numero, TSituacaoEntrada para, const QList<TSituacaoEntrada>& de,
         const char* atribuicoes, L&& liga, const char* condicao = "1")
{
    const QByteArray sql = QByteArray("UPDATE entradas SET ") + atribuicoes + " WHERE "
        + (numero ? QByteArray("numero = ? AND ") : QByteArray()) + Origens(para, de) + " AND " + condicao;
    TComando c(banco, sql.constData());
    liga(c);
    if (numero)
        c.Liga(c.Parametros(), *numero);
    c.Executa();
    return sqlite3_changes(banco);
}

const char* const kAtribuiGravado = "estado = 'gravado', sequencia = ?, data_gravada = ?, cod_bico = ?, "
                                    "hora_gravada = ?, gravado_em = ?, sumido = 0, gravando = 0";

bool GravaEntrada(sqlite3* banco, qint64 numero, const QList<TSituacaoEntrada>& de, qint64 sequencia,
                  const QDate& dataGravada, const QString& codBico, const QString& horaGravada, const QDateTime& quando)
{
    return Muda(banco, numero, TSituacaoEntrada::Gravado, de, kAtribuiGravado, [&](TComando& c) {
               c.Liga(1, sequencia).Liga(2, dataGravada.toString(Qt::ISODate)).Liga(3, codBico);
               c.Liga(4, horaGravada).Liga(5, quando);
           }) == 1;
}

} // namespace

bool TDiario::MarcaGravado(qint64 numero, qint64 sequencia, const QDate& dataGravada, const QString& codBico,
                           const QString& horaGravada, const QDateTime& quando, std::optional<TSituacaoEntrada> de)
{
    return Transacao(
        [&] { return GravaEntrada(FBanco, numero, Origem(de), sequencia, dataGravada, codBico, horaGravada, quando); });
}

// Held after an attempt that found it not stored (or that no station could store it): a claim
// left by an earlier attempt ends, and the technician may act on it.
TDiario::TRetencao TDiario::MarcaRetido(qint64 numero, const QString& motivo, const QDateTime& quando,
                                        std::optional<TSituacaoEntrada> de)
{
    return Transacao([&] {
        bool novo = true;
        {
            TComando antes(FBanco, "SELECT estado, motivo FROM entradas WHERE numero = ?");
            antes.Liga(1, numero);
            if (antes.Passo())
                novo = antes.Texto(0) != QLatin1String("retido") || antes.Texto(1) != motivo;
        }
        const int mudadas = Muda(FBanco, numero, TSituacaoEntrada::Retido, Origem(de),
                                 "estado = 'retido', motivo = ?, motivo_em = ?, tentativas = tentativas + 1, "
                                 "sumido = 0, gravando = 0",
                                 [&](TComando& c) { c.Liga(1, motivo).Liga(2, quando); });
        if (mudadas != 1)
            return TRetencao::Recusada;
        return novo ? TRetencao::Nova : TRetencao::MesmoMotivo;
    });
}

bool TDiario::MarcaDescartado(qint64 numero, const QString& motivo, const QString& responsavel,
                              const QDateTime& quando, std::optional<TSituacaoEntrada> de)
{
    // The engine's own: no sale to store, so none was committed whatever it claimed.
    return Transacao([&] {
        return Muda(FBanco, numero, TSituacaoEntrada::Descartado, Origem(de),
                    "estado = 'descartado', motivo = ?, motivo_em = ?, responsavel = ?, sumido = 0, gravando = 0",
                    [&](TComando& c) { c.Liga(1, motivo).Liga(2, quando).Liga(3, responsavel); })
            == 1;
    });
}

bool TDiario::Descarta(qint64 numero, const QString& motivo, const QString& responsavel, const QDateTime& quando)
{
    return Transacao([&] {
        return Muda(
                   FBanco, numero, TSituacaoEntrada::Descartado, {},
                   "estado = 'descartado', motivo = ?, motivo_em = ?, responsavel = ?, sumido = 0",
                   [&](TComando& c) { c.Liga(1, motivo).Liga(2, quando).Liga(3, responsavel); }, kNaoGravando)
            == 1;
    });
}

bool TDiario::MarcaSumido(qint64 numero, const QDateTime& quando)
{
    return Transacao([&] {
        return Muda(FBanco, numero, TSituacaoEntrada::Sumido, {}, "sumido = 1, motivo = ?, motivo_em = ?",
                    [&](TComando& c) {
                        c.Liga(1, QStringLiteral("gravado, mas não encontrado na tabela MvAbast")).Liga(2, quando);
                    })
            == 1;
    });
}

bool TDiario::RegistraTentativa(qint64 numero, const QString& motivo, const QDateTime& quando)
{
    return Transacao([&] {
        return Muda(FBanco, numero, TSituacaoEntrada::Aguardando, {TSituacaoEntrada::Aguardando},
                    "motivo = ?, motivo_em = ?, tentativas = tentativas + 1",
                    [&](TComando& c) { c.Liga(1, motivo).Liga(2, quando); })
            == 1;
    });
}

int TDiario::Reenvia(std::optional<qint64> numero, bool novaSequencia, const QString& responsavel,
                     const QDateTime& quando)
{
    auto liga = [&](TComando& c) { c.Liga(1, qint64(novaSequencia)).Liga(2, responsavel).Liga(3, quando); };
    return Transacao([&] {
        // Missing ones go back one at a time, as new ones: their old MvAbast key says nothing now.
        if (numero)
            return Muda(FBanco, numero, TSituacaoEntrada::Aguardando,
                        {TSituacaoEntrada::Retido, TSituacaoEntrada::Sumido},
                        "estado = 'aguardando', nova_sequencia = ?, responsavel = ?, motivo_em = ?, sumido = 0, "
                        "sequencia = 0, data_gravada = '', cod_bico = '', hora_gravada = '', gravado_em = NULL",
                        liga, kNaoGravando);
        return Muda(FBanco, std::nullopt, TSituacaoEntrada::Aguardando, {TSituacaoEntrada::Retido},
                    "estado = 'aguardando', nova_sequencia = ?, responsavel = ?, motivo_em = ?", liga, kNaoGravando);
    });
}

std::unique_ptr<TDiario::TReserva> TDiario::Reserva(qint64 numero, TSituacaoEntrada comoLida)
{
    if (!TransicaoPermitida(comoLida, TSituacaoEntrada::Gravado))
        return nullptr;
    return Transacao([&]() -> std::unique_ptr<TReserva> {
        TComando c(FBanco, "SELECT estado, sumido FROM entradas WHERE numero = ?");
        c.Liga(1, numero);
        if (!c.Passo())
            return nullptr;
        const std::optional<TEstadoEntrada> estado = EstadoDoNome(c.Texto(0));
        if (!estado || SituacaoDe(*estado, c.Inteiro(1) != 0) != comoLida)
            return nullptr;
        TComando marca(FBanco, "UPDATE entradas SET gravando = 1 WHERE numero = ?");
        marca.Liga(1, numero).Executa();
        return std::unique_ptr<TReserva>(new TReserva(*this, numero, comoLida));
    });
}

TDiario::TReserva::~TReserva()
{
    if (!FAberta || FIncerta)
        return;
    try {
        FDiario.Transacao([&] {
            TComando c(FDiario.FBanco, "UPDATE entradas SET gravando = 0 WHERE numero = ?");
            c.Liga(1, FNumero).Executa();
        });
    } catch (const std::exception&) {
        // the claim stays: the next attempt finds out and ends it
    }
}

void TDiario::TReserva::Grava(qint64 sequencia, const QDate& dataGravada, const QString& codBico,
                              const QString& horaGravada, const QDateTime& quando)
{
    // Claimed since it was found as read: only this can have changed it.
    FDiario.Transacao(
        [&] { GravaEntrada(FDiario.FBanco, FNumero, {FDe}, sequencia, dataGravada, codBico, horaGravada, quando); });
    FAberta = false;
}
