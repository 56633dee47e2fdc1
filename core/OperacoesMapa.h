#pragma once
// The operator's rows and answers as plain dictionaries (QVariantMap, keys named as the fields),
// the form they travel in between a client and the service. One list of fields per struct serves
// both directions, so a field cannot travel one way only. A nested list of rows is a
// QList<QVariantMap>; reading also takes a QVariantList of dictionaries. A key missing reads as the
// field's default. Qt Core only: the service and its clients share it.
#include "OperacoesPosto.h"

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

// A message box's kind by name ("Erro", "Informacao", "Alerta", "Confirmacao"); an unknown name
// reads as Informacao.
QString NomeTipoMensagem(TTipoMensagem tipo);
TTipoMensagem TipoMensagemDoNome(const QString& nome);
