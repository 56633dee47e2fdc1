/*
 * Converts the operation structs to and from QVariantMap by field name. It also rewrites their
 * number texts between the regional decimal form and a dot form for transport. Each struct has one
 * Campos overload that lists name/field pairs. ParaMapa walks that list with Valor and DeMapa
 * walks it with Le, so a field listed in Campos travels in both directions. A list of structs
 * nests as a QList<QVariantMap>. ParaViagem and DaViagem touch only the price and totalizer texts
 * and mark a text that fails the regional number parse with "#".
 */
#include "OperacoesMapa.h"

#include "Erro.h"
#include "Mensagens.h"

#include <QMetaType>

namespace {

// Each struct's fields, by name, for both directions.
template <class F>
void Campos(TLinhaPreco& l, F&& f)
{
    // These names are the map keys. A map written with one name and read with another leaves that
    // field at its default.
    f("CodBico", l.CodBico);
    f("Descricao", l.Descricao);
    f("Preco", l.Preco);
    f("CodConcentrador", l.CodConcentrador);
    f("PrecoAnterior", l.PrecoAnterior);
}

template <class F>
void Campos(TLinhaEncerrante& l, F&& f)
{
    f("CodBico", l.CodBico);
    f("Descricao", l.Descricao);
    f("Inicial", l.Inicial);
    f("Final", l.Final);
    f("Saida", l.Saida);
    f("CodConcentrador", l.CodConcentrador);
    f("Marcado", l.Marcado);
    f("Lido", l.Lido);
}

template <class F>
void Campos(TBicoBloqueio& b, F&& f)
{
    f("CodBico", b.CodBico);
    f("Descricao", b.Descricao);
    f("CodConcentrador", b.CodConcentrador);
    f("Marcado", b.Marcado);
    f("Bloqueado", b.Bloqueado);
}

template <class F>
void Campos(TLeituraEncerrantes& l, F&& f)
{
    f("Linhas", l.Linhas);
    f("NaoLidos", l.NaoLidos);
}

template <class F>
void Campos(TResultadoGravacao& r, F&& f)
{
    f("Mensagens", r.Mensagens);
    f("Encerra", r.Encerra);
    f("Falhou", r.Falhou);
}

template <class F>
void Campos(TResultadoPrecos& r, F&& f)
{
    f("Gravados", r.Gravados);
    f("Alterados", r.Alterados);
    f("SemResposta", r.SemResposta);
    f("SoNaBomba", r.SoNaBomba);
    f("ErroBanco", r.ErroBanco);
}

template <class F>
void Campos(TResultadoBloqueio& r, F&& f)
{
    f("Bloqueados", r.Bloqueados);
    f("Liberados", r.Liberados);
    f("BicosFalhos", r.BicosFalhos);
    f("Falhas", r.Falhas);
}

template <class F>
void Campos(TResultadoCaptura& r, F&& f)
{
    f("Tipo", r.Tipo);
    f("Texto", r.Texto);
    f("Gravado", r.Gravado);
}

template <class F>
void Campos(TResultadoRelogio& r, F&& f)
{
    f("DataHora", r.DataHora);
}

template <class F>
void Campos(TResultadoIntervalo& r, F&& f)
{
    f("Anterior", r.Anterior);
    f("Atual", r.Atual);
    f("Falha", r.Falha);
}

template <class F>
void Campos(TResultadoReenvio& r, F&& f)
{
    f("Quantas", r.Quantas);
}

// One field's value to and from its dictionary entry.
QVariant Valor(const QString& v) { return v; }
QVariant Valor(const QStringList& v) { return v; }
QVariant Valor(bool v) { return v; }
QVariant Valor(int v) { return v; }
QVariant Valor(qint64 v) { return qlonglong(v); }
// Written as the type's title text and read back by TipoMensagemDoNome.
QVariant Valor(TTipoMensagem v) { return TituloMensagem(v); }
template <class T>
QVariant Valor(const QList<T>& v)
{
    // A nested list becomes a list of maps, one per item.
    return QVariant::fromValue(ParaMapas(v));
}

void Le(const QVariant& v, QString& campo) { campo = v.toString(); }
void Le(const QVariant& v, QStringList& campo) { campo = v.toStringList(); }
void Le(const QVariant& v, bool& campo) { campo = v.toBool(); }
void Le(const QVariant& v, int& campo) { campo = v.toInt(); }
void Le(const QVariant& v, qint64& campo) { campo = v.toLongLong(); }
void Le(const QVariant& v, TTipoMensagem& campo) { campo = TipoMensagemDoNome(v.toString()); }
template <class T>
void Le(const QVariant& v, QList<T>& campo)
{
    // Reads the form that Valor writes. Any other variant is read as a generic list, map by map; a
    // value that is not a list gives an empty list.
    if (v.metaType() == QMetaType::fromType<QList<QVariantMap>>()) {
        campo = DeMapas<T>(v.value<QList<QVariantMap>>());
        return;
    }
    campo.clear();
    for (const QVariant& item : v.toList())
        campo << DeMapa<T>(item.toMap());
}

} // namespace

template <class T>
QVariantMap ParaMapa(const T& valor)
{
    QVariantMap mapa;
    // Campos takes a non-const reference, so ParaMapa walks a copy.
    T copia = valor;
    Campos(copia, [&mapa](const char* nome, const auto& campo) { mapa.insert(QLatin1String(nome), Valor(campo)); });
    return mapa;
}

template <class T>
T DeMapa(const QVariantMap& mapa)
{
    T valor;
    Campos(valor, [&mapa](const char* nome, auto& campo) {
        const auto item = mapa.constFind(QLatin1String(nome));
        // A missing key leaves T's default value, and keys not named in Campos are ignored.
        if (item != mapa.cend())
            Le(*item, campo);
    });
    return valor;
}

// ParaMapa and DeMapa are defined only in this file, so only the types instantiated below can be
// used from other files.
#define LINKOR_MAPA(T)                                                                                             \
    template QVariantMap ParaMapa<T>(const T&);                                                                    \
    template T DeMapa<T>(const QVariantMap&);
LINKOR_MAPA(TLinhaPreco)
LINKOR_MAPA(TLinhaEncerrante)
LINKOR_MAPA(TBicoBloqueio)
LINKOR_MAPA(TLeituraEncerrantes)
LINKOR_MAPA(TResultadoGravacao)
LINKOR_MAPA(TResultadoPrecos)
LINKOR_MAPA(TResultadoBloqueio)
LINKOR_MAPA(TResultadoCaptura)
LINKOR_MAPA(TResultadoRelogio)
LINKOR_MAPA(TResultadoIntervalo)
LINKOR_MAPA(TResultadoReenvio)
#undef LINKOR_MAPA

TTipoMensagem TipoMensagemDoNome(const QString& nome)
{
    // Any unknown name falls back to Informacao.
    for (TTipoMensagem tipo : {TTipoMensagem::Erro, TTipoMensagem::Alerta, TTipoMensagem::Confirmacao})
        if (nome == TituloMensagem(tipo))
            return tipo;
    return TTipoMensagem::Informacao;
}

namespace {

// Marks a text that is no number where it was written; no reader takes it for one.
constexpr QChar kNaoNumero = QLatin1Char('#');

QString NumeroParaViagem(const QString& texto, const TConfiguracaoRegional& regional)
{
    // Blank text and text already marked pass through unchanged, so a text is never marked twice.
    if (texto.trimmed().isEmpty() || texto.startsWith(kNaoNumero))
        return texto;
    try {
        // The text is validated with the regional parser. Example with a "," separator: "5,899"
        // becomes "5.899", while "abc" becomes "#abc".
        regional.LeNumero(texto);
    } catch (const EErroConversao&) {
        return kNaoNumero + texto;
    }
    QString viagem = texto;
    return viagem.replace(regional.SeparadorDecimal, QLatin1Char('.'));
}

QString NumeroDaViagem(const QString& texto, const TConfiguracaoRegional& regional)
{
    // Marked text comes back with its "#", so the receiver still sees it is not a number.
    // Otherwise "5.899" becomes "5,899".
    if (texto.startsWith(kNaoNumero))
        return texto;
    QString local = texto;
    return local.replace(QLatin1Char('.'), regional.SeparadorDecimal);
}

template <class F>
void Numeros(QList<TLinhaPreco>& linhas, F&& f)
{
    for (TLinhaPreco& l : linhas) {
        // Both the new and the previous price are converted.
        l.Preco = f(l.Preco);
        l.PrecoAnterior = f(l.PrecoAnterior);
    }
}

template <class F>
void Numeros(QList<TLinhaEncerrante>& linhas, F&& f)
{
    for (TLinhaEncerrante& l : linhas) {
        // All three totalizer texts are converted.
        l.Inicial = f(l.Inicial);
        l.Final = f(l.Final);
        l.Saida = f(l.Saida);
    }
}

} // namespace

void ParaViagem(QList<TLinhaPreco>& linhas, const TConfiguracaoRegional& regional)
{
    Numeros(linhas, [&](const QString& t) { return NumeroParaViagem(t, regional); });
}

void DaViagem(QList<TLinhaPreco>& linhas, const TConfiguracaoRegional& regional)
{
    Numeros(linhas, [&](const QString& t) { return NumeroDaViagem(t, regional); });
}

void ParaViagem(QList<TLinhaEncerrante>& linhas, const TConfiguracaoRegional& regional)
{
    Numeros(linhas, [&](const QString& t) { return NumeroParaViagem(t, regional); });
}

void DaViagem(QList<TLinhaEncerrante>& linhas, const TConfiguracaoRegional& regional)
{
    Numeros(linhas, [&](const QString& t) { return NumeroDaViagem(t, regional); });
}

void ParaViagem(TLeituraEncerrantes& leitura, const TConfiguracaoRegional& regional)
{
    // Only the lines are converted; NaoLidos stays as it is.
    ParaViagem(leitura.Linhas, regional);
}

void DaViagem(TLeituraEncerrantes& leitura, const TConfiguracaoRegional& regional)
{
    DaViagem(leitura.Linhas, regional);
}
