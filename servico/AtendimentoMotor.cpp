/*
 * Serves operators' requests from the bus by chaining asynchronous calls on FOperacoes, each
 * callback ending the request with chamada.Falha or chamada.Responde. Text commands (nozzle lists,
 * totalizers, prices, blocking, capture, clock, interval, diary) validate the nozzles named
 * against freshly loaded station rows and answer with readable messages. Row commands take
 * QVariantMap rows from a client, convert them with Recebidas, keep only the caller's marks or
 * prices through DoPosto, and answer with the whole result via Resposta or Carga. FLeituras links
 * two calls: LeLinhasEncerrantes stores what the pumps read for a sender, and
 * GravaLinhasEncerrantes for that same sender records only those readings, so reading must come
 * first. FAposOperacao, when set, runs after every interval change and diary resend, whether it
 * failed or not.
 */
#include "AtendimentoMotor.h"

#include "OperacoesMapa.h"
#include "Regional.h"
#include "ServicoRelogio.h"

#include <QDBusMetaType>
#include <QHash>
#include <QSet>

namespace {

// Who asks, for LogOperacoes: the caller's login, its connection on the bus and its program.
TSolicitante Solicitante(const TChamadaOperador& chamada)
{
    return {chamada.Usuario(), chamada.Cliente()};
}

// Wraps the list in one QVariant so it travels as a single reply argument.
QVariant Lista(const QList<QVariantMap>& lista)
{
    return QVariant::fromValue(lista);
}

// The nozzles named that are not among `conhecidos`, as the operator's message; empty when all are.
QString Desconhecidos(const QStringList& pedidos, const QStringList& conhecidos, const QStringList& foraDoConcentrador = {})
{
    // Sets make each lookup constant time; the lists stay in the caller's order for the messages.
    const QSet<QString> doPosto(conhecidos.cbegin(), conhecidos.cend());
    const QSet<QString> fora(foraDoConcentrador.cbegin(), foraDoConcentrador.cend());
    QStringList erros;
    QSet<QString> vistos;
    // Checks run in order: repeated, then off the concentrator, then unknown. With pedidos 1, 9, 1
    // and conhecidos 1, 2, the message names 9 as not in the station and the second 1 as informed
    // twice.
    for (const QString& bico : pedidos) {
        if (vistos.contains(bico))
            erros << QStringLiteral("O bico %1 foi informado mais de uma vez.").arg(bico);
        else if (fora.contains(bico))
            erros << QStringLiteral("O bico %1 não está no concentrador.").arg(bico);
        else if (!doPosto.contains(bico))
            erros << QStringLiteral("O bico %1 não existe no posto (ou não está no concentrador).").arg(bico);
        // Inserting after the check means only the second and later occurrences count as repeats.
        vistos.insert(bico);
    }
    // Callers test isEmpty() on this to decide whether to go on.
    return erros.join(QLatin1Char('\n'));
}

template <class T>
QStringList Codigos(const QList<T>& linhas)
{
    QStringList codigos;
    for (const T& linha : linhas)
        codigos << linha.CodBico;
    return codigos;
}

// The station's own rows, as loaded now, with only what the caller decides taken from its rows
// (`pega`, by nozzle): the pump's code, the previous value and the state are never the caller's.
// Empty, with `erro` set, when the caller names a nozzle twice or one the station does not list.
template <class T, class F>
QList<T> DoPosto(QList<T> doPosto, const QList<T>& pedidas, F&& pega, QString* erro)
{
    *erro = Desconhecidos(Codigos(pedidas), Codigos(doPosto));
    // On any bad nozzle the caller gets no rows at all, so nothing partial is sent on.
    if (!erro->isEmpty())
        return {};
    // Maps each station code to its position; should a code repeat among the station's rows, the
    // later one wins.
    QHash<QString, qsizetype> indice;
    for (qsizetype i = 0; i < doPosto.size(); ++i)
        indice.insert(doPosto[i].CodBico, i);
    // Every requested code was just checked to exist, so value() always finds a real index here.
    // Rows the caller did not send keep the station's values untouched.
    for (const T& pedida : pedidas)
        pega(doPosto[indice.value(pedida.CodBico)], pedida);
    // All station rows come back, not only those the caller sent.
    return doPosto;
}

// The window's steps answer with the whole value; a step that raised, with its message (and the
// log's trouble, which the value would have carried).
template <class T>
std::function<void(const TRespostaOperacao<T>&)> Resposta(const TChamadaOperador& chamada,
                                                          const TConfiguracaoRegional& regional)
{
    // chamada and regional are captured by value because the callback runs after this function has
    // returned.
    return [chamada, regional](const TRespostaOperacao<T>& resposta) {
        // The log's warning goes on a second line after the step's own error.
        if (resposta.Falhou())
            return chamada.Falha(resposta.AvisoLog.isEmpty() ? resposta.Erro
                                                             : resposta.Erro + QLatin1Char('\n') + resposta.AvisoLog);
        // The response is const, so a copy is passed to ParaViagem with the regional settings
        // before it is turned into a map.
        TRespostaOperacao<T> viagem = resposta;
        ParaViagem(viagem.Dados, regional);
        chamada.Responde({RespostaParaMapa(viagem)});
    };
}

template <class T>
std::function<void(const TRespostaOperacao<QList<T>>&)> Carga(const TChamadaOperador& chamada,
                                                              const TConfiguracaoRegional& regional)
{
    // Like Resposta but for plain loads, which carry no log warning to append.
    return [chamada, regional](const TRespostaOperacao<QList<T>>& resposta) {
        if (resposta.Falhou())
            return chamada.Falha(resposta.Erro);
        QList<T> viagem = resposta.Dados;
        ParaViagem(viagem, regional);
        chamada.Responde({Lista(ParaMapas(viagem))});
    };
}

// The rows a client sent, with their numbers as this service writes them.
template <class T>
QList<T> Recebidas(const QList<QVariantMap>& mapas, const TConfiguracaoRegional& regional)
{
    // DeMapas builds the rows and DaViagem turns their numbers into the service's own format.
    QList<T> linhas = DeMapas<T>(mapas);
    DaViagem(linhas, regional);
    return linhas;
}

} // namespace

// The six fields that the text commands report for each nozzle read.
QVariantMap TAtendimentoMotor::Leitura(const TLinhaEncerrante& linha)
{
    return {{QStringLiteral("CodBico"), linha.CodBico}, {QStringLiteral("Descricao"), linha.Descricao},
            {QStringLiteral("Lido"), linha.Lido},       {QStringLiteral("Inicial"), linha.Inicial},
            {QStringLiteral("Final"), linha.Final},     {QStringLiteral("Saida"), linha.Saida}};
}

void TAtendimentoMotor::Bicos(const TChamadaOperador& chamada)
{
    // Totalizers and prices are loaded one inside the other so both results are at hand when the
    // list is built.
    FOperacoes.CarregaEncerrantes(this, [this, chamada](const TRespostaOperacao<QList<TLinhaEncerrante>>& encerrantes) {
        if (encerrantes.Falhou())
            return chamada.Falha(encerrantes.Erro);
        FOperacoes.CarregaPrecos(this, [chamada, encerrantes](const TRespostaOperacao<QList<TLinhaPreco>>& precos) {
            if (precos.Falhou())
                return chamada.Falha(precos.Erro);
            QList<QVariantMap> bicos;
            for (const TLinhaEncerrante& linha : encerrantes.Dados) {
                QString preco;
                // A price matched by CodBico; with no match it stays empty, and when several rows
                // share a code the last one is used.
                for (const TLinhaPreco& p : precos.Dados)
                    if (p.CodBico == linha.CodBico)
                        preco = p.Preco;
                bicos << QVariantMap{{QStringLiteral("CodBico"), linha.CodBico},
                                     {QStringLiteral("Descricao"), linha.Descricao},
                                     {QStringLiteral("CodConcentrador"), linha.CodConcentrador.trimmed()},
                                     {QStringLiteral("Preco"), preco},
                                     {QStringLiteral("Encerrante"), linha.Inicial}};
            }
            chamada.Responde({Lista(bicos)});
        });
    });
}

void TAtendimentoMotor::MarcaEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos,
                                         std::function<void(QList<TLinhaEncerrante>)> segue)
{
    FOperacoes.CarregaEncerrantes(
        this, [chamada, bicos, segue = std::move(segue)](const TRespostaOperacao<QList<TLinhaEncerrante>>& resposta) {
            if (resposta.Falhou())
                return chamada.Falha(resposta.Erro);
            QList<TLinhaEncerrante> linhas = resposta.Dados;
            QStringList conhecidos;
            QStringList fora;
            bool algum = false;
            for (TLinhaEncerrante& linha : linhas) {
                conhecidos << linha.CodBico;
                // A nozzle that cannot be marked is still known, so naming it gives the
                // concentrator message rather than the unknown-nozzle one.
                if (!TServicoEncerrantes::Marcavel(linha))
                    fora << linha.CodBico;
                // An empty bicos list marks every markable nozzle; otherwise only the named ones
                // that are markable.
                linha.Marcado = TServicoEncerrantes::Marcavel(linha) && (bicos.isEmpty() || bicos.contains(linha.CodBico));
                algum = algum || linha.Marcado;
            }
            const QString erro = Desconhecidos(bicos, conhecidos, fora);
            if (!erro.isEmpty())
                return chamada.Falha(erro);
            // Reached, for instance, when no nozzle was named and none of the station's is
            // markable.
            if (!algum)
                return chamada.Falha(QStringLiteral("Nenhum bico do posto está no concentrador."));
            // segue gets every station row, with Marcado telling which are to be worked on.
            segue(linhas);
        });
}

void TAtendimentoMotor::LeEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos)
{
    MarcaEncerrantes(chamada, bicos, [this, chamada](const QList<TLinhaEncerrante>& linhas) {
        FOperacoes.LeEncerrantes(this, Solicitante(chamada), linhas, {},
                                 [chamada](const TRespostaOperacao<TLeituraEncerrantes>& resposta) {
                                     if (resposta.Falhou())
                                         return chamada.Falha(resposta.Erro);
                                     QList<QVariantMap> leituras;
                                     // Only the marked rows are reported, though all rows were
                                     // sent to be read.
                                     for (const TLinhaEncerrante& linha : resposta.Dados.Linhas)
                                         if (linha.Marcado)
                                             leituras << Leitura(linha);
                                     chamada.Responde({Lista(leituras)});
                                 });
    });
}

void TAtendimentoMotor::GravaEncerrantes(const TChamadaOperador& chamada, const QStringList& bicos)
{
    MarcaEncerrantes(chamada, bicos, [this, chamada](const QList<TLinhaEncerrante>& linhas) {
        FOperacoes.LeEncerrantes(
            this, Solicitante(chamada), linhas, {}, [this, chamada](const TRespostaOperacao<TLeituraEncerrantes>& leitura) {
                if (leitura.Falhou())
                    return chamada.Falha(leitura.Erro);
                // All or none, as the capture dialog: a nozzle not read keeps the shift as it was.
                if (!leitura.Dados.NaoLidos.isEmpty())
                    return chamada.Falha(TServicoEncerrantes::MensagemNaoLidos(leitura.Dados.NaoLidos)
                                         + QStringLiteral("\nNenhum encerrante foi gravado."));
                // Copied so the recording callback can report the readings it sent.
                const QList<TLinhaEncerrante> lidas = leitura.Dados.Linhas;
                FOperacoes.GravaEncerrantes(
                    this, Solicitante(chamada), lidas, {}, [chamada, lidas](const TRespostaOperacao<TResultadoGravacao>& gravacao) {
                        if (gravacao.Falhou())
                            return chamada.Falha(gravacao.Erro);
                        const QString mensagens = gravacao.Dados.Mensagens.join(QLatin1Char('\n'));
                        // When Encerra is false the messages explain why the shift was not closed,
                        // so they go back as the failure.
                        if (!gravacao.Dados.Encerra)
                            return chamada.Falha(mensagens);
                        QList<QVariantMap> leituras;
                        for (const TLinhaEncerrante& linha : lidas)
                            if (linha.Marcado)
                                leituras << Leitura(linha);
                        chamada.Responde({Lista(leituras), TChamadaOperador::TextoDoBarramento(mensagens)});
                    });
            });
    });
}

void TAtendimentoMotor::AlteraPrecos(const TChamadaOperador& chamada, const QStringList& bicos,
                                     const QStringList& precos)
{
    // Prices pair with nozzles by position: two nozzles and one price fail here, before anything
    // is loaded.
    if (bicos.isEmpty() || bicos.size() != precos.size())
        return chamada.Falha(QStringLiteral("Informe um preço para cada bico."));
    FOperacoes.CarregaPrecos(this, [this, chamada, bicos, precos](const TRespostaOperacao<QList<TLinhaPreco>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        QStringList conhecidos;
        for (const TLinhaPreco& linha : carga.Dados)
            conhecidos << linha.CodBico;
        // Repeats are refused here too, so each nozzle named yields exactly one row below.
        const QString erro = Desconhecidos(bicos, conhecidos);
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        // Only the nozzles named: the others' prices are not sent again.
        QList<TLinhaPreco> linhas;
        for (qsizetype i = 0; i < bicos.size(); ++i) {
            // conhecidos was built in carga.Dados order, so its index is the row's position there.
            TLinhaPreco linha = carga.Dados.at(conhecidos.indexOf(bicos[i]));
            linha.Preco = precos[i].trimmed();
            linhas << linha;
        }
        FOperacoes.GravaPrecos(this, Solicitante(chamada), linhas,
                               [chamada, linhas](const TRespostaOperacao<TResultadoPrecos>& resposta) {
                                   if (resposta.Falhou())
                                       return chamada.Falha(resposta.Erro);
                                   if (resposta.Dados.Falhou())
                                       return chamada.Falha(TServicoAlteraPreco::MensagemFalha(resposta.Dados));
                                   QStringList feitos;
                                   for (const TLinhaPreco& linha : linhas) {
                                       QString preco = linha.Preco; // as the engine wrote it
                                       // Each new price is passed through ValidaPreco with the
                                       // system's regional settings only for the message; the rows
                                       // already sent are not changed.
                                       TServicoAlteraPreco::ValidaPreco(preco, TConfiguracaoRegional::DoSistema());
                                       feitos << QStringLiteral("%1: %2 → %3").arg(linha.CodBico, linha.PrecoAnterior, preco);
                                   }
                                   chamada.Responde({QStringLiteral("Preço gravado no banco e na bomba: ")
                                                     + feitos.join(QStringLiteral("; "))});
                               });
    });
}

void TAtendimentoMotor::Bloqueia(const TChamadaOperador& chamada, const QStringList& bicos, bool bloquear)
{
    if (bicos.isEmpty())
        return chamada.Falha(QStringLiteral("Informe os bicos."));
    FOperacoes.CarregaBloqueio(this, [this, chamada, bicos, bloquear](const TRespostaOperacao<QList<TBicoBloqueio>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        const QString erro = Desconhecidos(bicos, Codigos(carga.Dados));
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        // Only the nozzles named, so the step is logged as what was asked of them.
        QList<TBicoBloqueio> lista;
        // Rows follow the station's order, not the order the nozzles were named in.
        for (const TBicoBloqueio& bico : carga.Dados)
            if (bicos.contains(bico.CodBico)) {
                lista << bico;
                // Marcado carries the state asked for: true to block, false to release.
                lista.last().Marcado = bloquear;
            }
        FOperacoes.Bloqueia(this, Solicitante(chamada), lista,
                            [chamada, bicos, bloquear](const TRespostaOperacao<TResultadoBloqueio>& resposta) {
                                if (resposta.Falhou())
                                    return chamada.Falha(resposta.Erro);
                                const TResultadoBloqueio& r = resposta.Dados;
                                // The list of nozzles changed in the direction asked; a named
                                // nozzle missing from it and not failed was already in that state.
                                const QStringList& feitos = bloquear ? r.Bloqueados : r.Liberados;
                                QStringList linhas;
                                // Messages follow the caller's order; failed nozzles are left to
                                // r.Falhas.
                                for (const QString& bico : bicos) {
                                    if (r.BicosFalhos.contains(bico))
                                        continue;
                                    if (feitos.contains(bico))
                                        linhas << (bloquear ? QStringLiteral("Bico %1 bloqueado.")
                                                            : QStringLiteral("Bico %1 liberado."))
                                                      .arg(bico);
                                    else
                                        linhas << (bloquear ? QStringLiteral("Bico %1 já estava bloqueado.")
                                                            : QStringLiteral("Bico %1 já estava liberado."))
                                                      .arg(bico);
                                }
                                // Any failed nozzle makes the whole answer a failure, still
                                // listing what did succeed.
                                if (!r.BicosFalhos.isEmpty())
                                    return chamada.Falha((linhas + r.Falhas).join(QLatin1Char('\n')));
                                chamada.Responde({linhas.join(QLatin1Char('\n'))});
                            });
    });
}

void TAtendimentoMotor::Captura(const TChamadaOperador& chamada, int id)
{
    // The id is also passed as its own decimal text.
    FOperacoes.Captura(this, Solicitante(chamada), id, QString::number(id),
                       [chamada](const TRespostaOperacao<TResultadoCaptura>& resposta) {
                           if (resposta.Falhou())
                               return chamada.Falha(resposta.Erro);
                           // A capture not stored comes back as a failure carrying its
                           // explanation.
                           if (!resposta.Dados.Gravado)
                               return chamada.Falha(resposta.Dados.Texto);
                           chamada.Responde({TChamadaOperador::TextoDoBarramento(resposta.Dados.Texto)});
                       });
}

void TAtendimentoMotor::AcertaRelogio(const TChamadaOperador& chamada)
{
    FOperacoes.AcertaRelogio(this, Solicitante(chamada), [chamada](const TRespostaOperacao<TResultadoRelogio>& resposta) {
        if (resposta.Falhou())
            return chamada.Falha(resposta.Erro);
        chamada.Responde({TServicoRelogio::MensagemSucesso() + QStringLiteral(" (") + resposta.Dados.DataHora
                          + QLatin1Char(')')});
    });
}

void TAtendimentoMotor::DefineIntervalo(const TChamadaOperador& chamada, int segundos)
{
    FOperacoes.AlteraIntervalo(this, Solicitante(chamada), QString::number(segundos),
                               [this, chamada](const TRespostaOperacao<TResultadoIntervalo>& resposta) {
                                   // The hook runs before the result is checked, so it runs on
                                   // failure as well.
                                   if (FAposOperacao)
                                       FAposOperacao();
                                   if (resposta.Falhou())
                                       return chamada.Falha(resposta.Erro);
                                   if (!resposta.Dados.Falha.isEmpty())
                                       return chamada.Falha(resposta.Dados.Falha);
                                   chamada.Responde({QStringLiteral("Intervalo de leitura: %1 s → %2 s")
                                                         .arg(resposta.Dados.Anterior)
                                                         .arg(resposta.Dados.Atual)});
                               });
}

void TAtendimentoMotor::ListaDiario(const TChamadaOperador& chamada, const QString& filtro, const QString& dia)
{
    // The empty filter means all entries; any other word outside these keys is refused.
    static const QMap<QString, TFiltroDiario> kFiltros{{QString(), TFiltroDiario::Todos},
                                                       {QStringLiteral("aguardando"), TFiltroDiario::Aguardando},
                                                       {QStringLiteral("retidos"), TFiltroDiario::Retidos},
                                                       {QStringLiteral("descartados"), TFiltroDiario::Descartados},
                                                       {QStringLiteral("sumidos"), TFiltroDiario::Sumidos}};
    if (!kFiltros.contains(filtro))
        return chamada.Falha(QStringLiteral("Filtro do diário desconhecido: %1 (use aguardando, retidos, "
                                            "descartados ou sumidos).")
                                 .arg(filtro));
    QDate data;
    if (!dia.isEmpty()) {
        // Only the exact dd/MM/yyyy form parses; an empty dia leaves data as a null QDate.
        data = QDate::fromString(dia, QStringLiteral("dd/MM/yyyy"));
        if (!data.isValid())
            return chamada.Falha(QStringLiteral("'%1' não é uma data DD/MM/AAAA.").arg(dia));
    }
    FOperacoes.ListaDiario(this, kFiltros.value(filtro), data,
                           [chamada](const TRespostaOperacao<QList<TEntradaDiario>>& resposta) {
                               if (resposta.Falhou())
                                   return chamada.Falha(resposta.Erro);
                               QList<QVariantMap> entradas;
                               for (const TEntradaDiario& e : resposta.Dados)
                                   entradas << QVariantMap{
                                       {QStringLiteral("Numero"), qlonglong(e.Numero)},
                                       {QStringLiteral("LidoEm"), e.LidoEm.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))},
                                       {QStringLiteral("Estado"), NomeEstado(e.Estado)},
                                       {QStringLiteral("Id"), e.Campos.Id},
                                       {QStringLiteral("Bico"), e.Campos.Bico},
                                       {QStringLiteral("Data"), e.Campos.Data},
                                       {QStringLiteral("Hora"), e.Campos.Hora},
                                       {QStringLiteral("Litragem"), e.Campos.Litragem},
                                       {QStringLiteral("ValorTotal"), double(e.Campos.ValorTotal) / 10000.0},
                                       {QStringLiteral("Motivo"), TChamadaOperador::TextoDoBarramento(e.Motivo)}};
                               chamada.Responde({Lista(entradas)});
                           });
}

void TAtendimentoMotor::ReenviaDiario(const TChamadaOperador& chamada, qint64 numero, bool novaSequencia)
{
    // Negative numbers are refused before the engine is asked; zero goes through.
    if (numero < 0)
        return chamada.Falha(QStringLiteral("Número de entrada inválido: %1.").arg(numero));
    FOperacoes.ReenviaDiario(this, Solicitante(chamada), numero, novaSequencia,
                             [this, chamada](const TRespostaOperacao<TResultadoReenvio>& resposta) {
                                 // As in DefineIntervalo, the hook runs whatever the outcome.
                                 if (FAposOperacao)
                                     FAposOperacao();
                                 if (resposta.Falhou())
                                     return chamada.Falha(resposta.Erro);
                                 const int quantas = resposta.Dados.Quantas;
                                 // Wording by count: 0, 1, or the number itself for more.
                                 chamada.Responde({quantas == 0   ? QStringLiteral("Nenhuma entrada retida para reenviar.")
                                                   : quantas == 1 ? QStringLiteral("1 entrada voltou a aguardar.")
                                                                  : QStringLiteral("%1 entradas voltaram a aguardar.")
                                                                        .arg(quantas)});
                             });
}

void TAtendimentoMotor::CarregaPrecos(const TChamadaOperador& chamada)
{
    // The three loads answer with the station's rows as they are, through Carga.
    FOperacoes.CarregaPrecos(this, Carga<TLinhaPreco>(chamada, FRegional));
}

void TAtendimentoMotor::CarregaEncerrantes(const TChamadaOperador& chamada)
{
    FOperacoes.CarregaEncerrantes(this, Carga<TLinhaEncerrante>(chamada, FRegional));
}

void TAtendimentoMotor::CarregaBloqueio(const TChamadaOperador& chamada)
{
    FOperacoes.CarregaBloqueio(this, Carga<TBicoBloqueio>(chamada, FRegional));
}

void TAtendimentoMotor::LeLinhasEncerrantes(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas)
{
    // Only the marks are the caller's: the rows are the station's, as they stand now.
    const QList<TLinhaEncerrante> pedidas = Recebidas<TLinhaEncerrante>(linhas, FRegional);
    FOperacoes.CarregaEncerrantes(this, [this, chamada, pedidas](const TRespostaOperacao<QList<TLinhaEncerrante>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        QString erro;
        // Only Marcado is taken from the caller's rows.
        QList<TLinhaEncerrante> postas = DoPosto(
            carga.Dados, pedidas, [](TLinhaEncerrante& linha, const TLinhaEncerrante& p) { linha.Marcado = p.Marcado; },
            &erro);
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        // The sender is the key under which this client's readings are stored.
        const QString remetente = chamada.Remetente();
        FOperacoes.LeEncerrantes(
            this, Solicitante(chamada), postas, {},
            [this, remetente, responde = Resposta<TLeituraEncerrantes>(chamada, FRegional)](
                const TRespostaOperacao<TLeituraEncerrantes>& resposta) {
                // What the pumps said to this client is what its "&OK" may store, and nothing else.
                QHash<QString, QString> lidas;
                // A failed reading stores an empty set, which replaces any earlier readings for
                // this sender.
                if (!resposta.Falhou())
                    for (const TLinhaEncerrante& linha : resposta.Dados.Linhas)
                        if (linha.Marcado && linha.Lido)
                            lidas.insert(linha.CodBico, linha.Final);
                // Stored before answering, so a client that records right after its reply finds
                // its readings in place.
                GuardaLeituras(remetente, std::move(lidas));
                responde(resposta);
            });
    });
}

void TAtendimentoMotor::GuardaLeituras(const QString& remetente, QHash<QString, QString> lidas)
{
    // A few clients at a time read totalizers; the oldest reading goes first when more do.
    FLeituras.removeIf([&remetente](const auto& item) { return item.first == remetente; });
    FLeituras.append({remetente, std::move(lidas)});
    // Beyond kLeiturasGuardadas senders, the earliest stored are dropped first.
    while (FLeituras.size() > kLeiturasGuardadas)
        FLeituras.removeFirst();
}

QHash<QString, QString> TAtendimentoMotor::Leituras(const QString& remetente) const
{
    // A sender with no stored entry gets an empty hash, so every nozzle counts as not read.
    for (const auto& [quem, lidas] : FLeituras)
        if (quem == remetente)
            return lidas;
    return {};
}

void TAtendimentoMotor::GravaLinhasEncerrantes(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas)
{
    // The caller decides which nozzles are stored; their readings are those the pumps gave this
    // same client's last reading, and the initial totalizers are the station's now. A marked
    // nozzle this client did not read stops the recording as one never read.
    const QList<TLinhaEncerrante> pedidas = Recebidas<TLinhaEncerrante>(linhas, FRegional);
    FOperacoes.CarregaEncerrantes(this, [this, chamada, pedidas](const TRespostaOperacao<QList<TLinhaEncerrante>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        const QHash<QString, QString> lidas = Leituras(chamada.Remetente());
        QString erro;
        QList<TLinhaEncerrante> postas = DoPosto(
            carga.Dados, pedidas,
            [&lidas](TLinhaEncerrante& linha, const TLinhaEncerrante& p) {
                linha.Marcado = p.Marcado;
                // Lido and Final come only from this sender's stored readings, never from the row
                // the caller sent.
                linha.Lido = lidas.contains(linha.CodBico);
                if (linha.Lido)
                    linha.Final = lidas.value(linha.CodBico);
            },
            &erro);
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        FOperacoes.GravaEncerrantes(this, Solicitante(chamada), postas, {}, Resposta<TResultadoGravacao>(chamada, FRegional));
    });
}

void TAtendimentoMotor::GravaLinhasPrecos(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas)
{
    // The nozzle and its new price are the caller's; the pump's code and the price the pump and
    // the database last agreed on are read now.
    const QList<TLinhaPreco> pedidas = Recebidas<TLinhaPreco>(linhas, FRegional);
    FOperacoes.CarregaPrecos(this, [this, chamada, pedidas](const TRespostaOperacao<QList<TLinhaPreco>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        QString erro;
        QList<TLinhaPreco> postas;
        // The station lists no nozzle, so DoPosto would refuse any code; only empty codes pass.
        if (carga.Dados.isEmpty()) {
            // A station with no nozzle on the concentrator: the dialog's one empty row meets the
            // price check's message, and nothing reaches a pump.
            for (const TLinhaPreco& p : pedidas) {
                if (!p.CodBico.isEmpty())
                    return chamada.Falha(Desconhecidos({p.CodBico}, {}));
                // A row with only the price filled, so the price check reports on it as for any
                // other row.
                postas << TLinhaPreco{QString(), QString(), p.Preco, QString(), QString()};
            }
        } else {
            const QList<TLinhaPreco> doPosto = DoPosto(
                carga.Dados, pedidas, [](TLinhaPreco& linha, const TLinhaPreco& p) { linha.Preco = p.Preco; }, &erro);
            // Only the rows the caller sent, in its order.
            for (const TLinhaPreco& p : pedidas)
                for (const TLinhaPreco& linha : doPosto)
                    if (linha.CodBico == p.CodBico)
                        postas << linha;
        }
        // Only DoPosto sets erro; the empty-station branch returns on its own.
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        FOperacoes.GravaPrecos(this, Solicitante(chamada), postas, Resposta<TResultadoPrecos>(chamada, FRegional));
    });
}

void TAtendimentoMotor::BloqueiaLinhas(const TChamadaOperador& chamada, const QList<QVariantMap>& linhas)
{
    // Only the marks are the caller's: each nozzle's code and whether it is blocked now are read
    // from the station and the concentrator; a nozzle the caller did not send keeps its state.
    const QList<TBicoBloqueio> pedidas = Recebidas<TBicoBloqueio>(linhas, FRegional);
    FOperacoes.CarregaBloqueio(this, [this, chamada, pedidas](const TRespostaOperacao<QList<TBicoBloqueio>>& carga) {
        if (carga.Falhou())
            return chamada.Falha(carga.Erro);
        QString erro;
        // Every station row goes on, those not sent keeping their current Marcado.
        const QList<TBicoBloqueio> postas = DoPosto(
            carga.Dados, pedidas, [](TBicoBloqueio& linha, const TBicoBloqueio& p) { linha.Marcado = p.Marcado; },
            &erro);
        if (!erro.isEmpty())
            return chamada.Falha(erro);
        FOperacoes.Bloqueia(this, Solicitante(chamada), postas, Resposta<TResultadoBloqueio>(chamada, FRegional));
    });
}

void TAtendimentoMotor::CapturaPorId(const TChamadaOperador& chamada, int id, const QString& texto)
{
    // Unlike Captura, the text comes from the caller instead of being the id's digits.
    FOperacoes.Captura(this, Solicitante(chamada), id, texto, Resposta<TResultadoCaptura>(chamada, FRegional));
}

void TAtendimentoMotor::SincronizaRelogio(const TChamadaOperador& chamada)
{
    FOperacoes.AcertaRelogio(this, Solicitante(chamada), Resposta<TResultadoRelogio>(chamada, FRegional));
}

void TAtendimentoMotor::AlteraIntervalo(const TChamadaOperador& chamada, const QString& segundos)
{
    FOperacoes.AlteraIntervalo(this, Solicitante(chamada), segundos,
                               [this, responde = Resposta<TResultadoIntervalo>(chamada, FRegional)](
                                   const TRespostaOperacao<TResultadoIntervalo>& resposta) {
                                   // The hook runs before the answer, whatever the outcome.
                                   if (FAposOperacao)
                                       FAposOperacao();
                                   responde(resposta);
                               });
}
