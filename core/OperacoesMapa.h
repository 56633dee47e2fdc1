#pragma once
// The operator's rows and answers as plain dictionaries (QVariantMap, keys named as the fields),
// the form they travel in between a client and the service. One list of fields per struct serves
// both directions, so a field cannot travel one way only. A nested list of rows is a
// QList<QVariantMap>; reading also takes a QVariantList of dictionaries. A key missing reads as the
// field's default. Qt Core only: the service and its clients share it.
#include "OperacoesPosto.h"
#include "Regional.h"

#include <QVariantMap>

// Defined for TLinhaPreco, TLinhaEncerrante, TBicoBloqueio, TLeituraEncerrantes, TResultadoGravacao,
// TResultadoPrecos, TResultadoBloqueio, TResultadoCaptura, TResultadoRelogio, TResultadoIntervalo
// and TResultadoReenvio.
template <class T>
QVariantMap ParaMapa(const T& valor);
template <class T>
T DeMapa(const QVariantMap& mapa);

template <class T>
QList<QVariantMap> ParaMapas(const QList<T>& valores)
{
    QList<QVariantMap> mapas;
    mapas.reserve(valores.size());
    for (const T& valor : valores)
        mapas << ParaMapa(valor);
    return mapas;
}

template <class T>
QList<T> DeMapas(const QList<QVariantMap>& mapas)
{
    QList<T> valores;
    valores.reserve(mapas.size());
    for (const QVariantMap& mapa : mapas)
        valores << DeMapa<T>(mapa);
    return valores;
}

// A step's answer: its value's fields and AvisoLog (Erro travels as the bus's error, not here).
inline const QString kChaveAvisoLog = QStringLiteral("AvisoLog");

template <class T>
QVariantMap RespostaParaMapa(const TRespostaOperacao<T>& resposta)
{
    QVariantMap mapa = ParaMapa(resposta.Dados);
    mapa.insert(kChaveAvisoLog, resposta.AvisoLog);
    return mapa;
}

template <class T>
TRespostaOperacao<T> RespostaDeMapa(const QVariantMap& mapa)
{
    TRespostaOperacao<T> resposta;
    resposta.Dados = DeMapa<T>(mapa);
    resposta.AvisoLog = mapa.value(kChaveAvisoLog).toString();
    return resposta;
}

// A message box's kind travels as its caption (TituloMensagem); an unknown one reads as
// Informacao.
TTipoMensagem TipoMensagemDoNome(const QString& nome);

// Numbers in the rows (prices, totalizers) travel with a full stop for the decimal mark, whatever
// the regional settings of the window and of the service: each side converts its own on the way
// out (ParaViagem) and on the way in (DaViagem), so a service set to another decimal mark than the
// operator's desktop still reads "6,39" as the operator meant it. A text that is no number under
// its writer's settings travels marked, so that it is none on the other side either: the same
// "Valor Inválido!" as in a window polling by itself. Values without numbers travel as they are.
void ParaViagem(QList<TLinhaPreco>& linhas, const TConfiguracaoRegional& regional);
void DaViagem(QList<TLinhaPreco>& linhas, const TConfiguracaoRegional& regional);
void ParaViagem(QList<TLinhaEncerrante>& linhas, const TConfiguracaoRegional& regional);
void DaViagem(QList<TLinhaEncerrante>& linhas, const TConfiguracaoRegional& regional);
void ParaViagem(TLeituraEncerrantes& leitura, const TConfiguracaoRegional& regional);
void DaViagem(TLeituraEncerrantes& leitura, const TConfiguracaoRegional& regional);
template <class T>
void ParaViagem(T&, const TConfiguracaoRegional&)
{
}
template <class T>
void DaViagem(T&, const TConfiguracaoRegional&)
{
}
