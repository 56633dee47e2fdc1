/*
 * Runs the operator's steps for TOperacoesLocais as jobs on the engine's thread, all but
 * RetomaLeitura through one helper, Roda. Each step hands Roda two lambdas: a request part that
 * fills the log record's action, nozzles and change, and a step part that calls a station service,
 * sets the record's outcome and returns the answer's value. Roda writes the request line, runs the
 * step, writes the outcome line, and carries the value, the engine's error text and any log
 * warning back to the caller's completion. The loads, the read pause and the journal listing pass
 * no request part, so they write no log lines.
 */
#include "OperacoesPosto.h"

#include "Conexao.h"
#include "Linkor.h"
#include "LogOperacoes.h"
#include "Motor.h"
#include "ServicoRelogio.h"
#include "ServicoTempoLeitura.h"

#include <pwd.h>
#include <unistd.h>

// Reads the password entry of the process's real user ID.
QString TOperacoesPosto::UsuarioLocal()
{
    const passwd* usuario = ::getpwuid(::getuid());
    // With no entry or no name, the numeric ID stands in as text, for example "1000"; the name is
    // decoded with the local 8-bit encoding.
    return usuario && usuario->pw_name ? QString::fromLocal8Bit(usuario->pw_name) : QString::number(::getuid());
}

namespace {

// The engine's own prefix for what a job raised (see TMotor::Executa): the log line says what the
// operator reads.
const QString kFazendo = QStringLiteral("Erro no banco de dados ao executar a operação pedida.");

// What a step asks, told before anything of it is done: its action, nozzles and what it asks for
// (none for the loads, which are not logged). Its request line is written before the step runs,
// and the step does not run when it cannot be.
using TPedido = std::function<void(TLinkor&, TOperacaoRegistrada& registro)>;
// What a step does on the engine's thread: its value, and its outcome in `registro`. A step that
// raises is logged as failed with the message the operator gets.
template <class T>
using TPasso = std::function<T(TLinkor&, const TRetorno&, TOperacaoRegistrada& registro)>;

// Runs one step on FMotor and answers through `concluido`. The record starts with the asker's user
// and client, so every log line of the step names them.
template <class T>
void Roda(TMotor& motor, QObject* dono, const TSolicitante& quem, TPedido pedido, TPasso<T> passo,
          TOperacoesPosto::TConclusao<T> concluido)
{
    // Shared between the job and the completion: the job fills these, the completion reads them,
    // and neither lambda can hold a plain local of Roda, which has returned by then.
    auto valor = std::make_shared<T>();
    auto aviso = std::make_shared<QString>();
    motor.Executa(
        dono,
        [valor, aviso, quem, pedido = std::move(pedido), passo = std::move(passo)](TLinkor& linkor,
                                                                                    const TRetorno& retorno) {
            // With an empty `pedido` the record is built and the step may fill it, but it is never
            // written.
            TOperacaoRegistrada registro;
            registro.Usuario = quem.Usuario;
            registro.Cliente = quem.Cliente;
            if (pedido) {
                pedido(linkor, registro);
                // This is outside the try, so if it raises, the step does not run and no outcome
                // line follows.
                RegistraPedido(linkor.Contexto(), registro);
            }
            try {
                *valor = passo(linkor, retorno, registro);
            } catch (const std::exception& e) {
                if (pedido) {
                    // The failure line gets the same operator message as the engine's error text,
                    // with kFazendo as its prefix.
                    registro.Resultado = ResultadoFalhou(MensagemParaOperador(kFazendo, e));
                    *aviso = RegistraOperacao(linkor.Contexto(), registro);
                }
                // Rethrown so that the engine still reports the error; the outcome line is already
                // written and its warning kept in `aviso`.
                throw;
            }
            if (pedido)
                *aviso = RegistraOperacao(linkor.Contexto(), registro);
        },
        [valor, aviso, concluido = std::move(concluido)](const QString& erro) {
            if (!concluido)
                return;
            TRespostaOperacao<T> resposta;
            // On error Dados keeps its default, while AvisoLog is passed along either way, so a
            // failed step can still report an unwritten log line.
            if (erro.isEmpty())
                resposta.Dados = std::move(*valor);
            resposta.Erro = erro;
            resposta.AvisoLog = *aviso;
            concluido(resposta);
        });
}

// Joins the before and after of a change, for example "5,99" and "6,39" give "5,99 → 6,39".
QString Seta(const QString& antes, const QString& depois)
{
    return antes + QStringLiteral(" → ") + depois;
}

// The context's clock, formatted by its regional settings as date, a space, then long time.
QString DataHoraAgora(const TContexto& contexto)
{
    const QDateTime agora = contexto.Relogio().Agora();
    return contexto.Regional().TextoData(agora.date()) + QLatin1Char(' ') + contexto.Regional().TextoHoraLonga(agora.time());
}

// Each carriage return becomes a space, for example "a\rb" gives "a b".
QString UmaLinha(const QString& texto)
{
    QString linha = texto;
    linha.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return linha;
}

} // namespace

void TOperacoesLocais::CarregaPrecos(QObject* dono, TConclusao<QList<TLinhaPreco>> concluido)
{
    Roda<QList<TLinhaPreco>>(
        FMotor, dono, {}, {},
        [](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada&) {
            return TServicoAlteraPreco(linkor.Contexto()).CarregaPrecos();
        },
        std::move(concluido));
}

void TOperacoesLocais::CarregaEncerrantes(QObject* dono, TConclusao<QList<TLinhaEncerrante>> concluido)
{
    Roda<QList<TLinhaEncerrante>>(
        FMotor, dono, {}, {},
        [](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada&) {
            return TServicoEncerrantes(linkor.Contexto()).CarregaBicos();
        },
        std::move(concluido));
}

void TOperacoesLocais::CarregaBloqueio(QObject* dono, TConclusao<QList<TBicoBloqueio>> concluido)
{
    Roda<QList<TBicoBloqueio>>(
        FMotor, dono, {}, {},
        [](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada&) {
            // The service marks the loaded list in place, so the blocked nozzles come back flagged
            // in the same rows.
            TServicoBloqueio servico(linkor.Contexto());
            QList<TBicoBloqueio> bicos = servico.CarregaBicos();
            servico.MarcaBloqueados(bicos);
            return bicos;
        },
        std::move(concluido));
}

void TOperacoesLocais::LeEncerrantes(QObject* dono, const TSolicitante& usuario, const QList<TLinhaEncerrante>& linhas,
                                     TProgressoLeitura progresso, TConclusao<TLeituraEncerrantes> concluido)
{
    Roda<TLeituraEncerrantes>(
        FMotor, dono, usuario,
        [linhas](TLinkor&, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("lê encerrantes");
            for (const TLinhaEncerrante& linha : linhas)
                if (linha.Marcado)
                    registro.Bicos << linha.CodBico;
        },
        [linhas, progresso = std::move(progresso)](TLinkor& linkor, const TRetorno& retorno,
                                                   TOperacaoRegistrada& registro) {
            // Works on a copy of the rows, which the service updates in place; NaoLidos is what it
            // returns.
            TLeituraEncerrantes leitura{linhas, {}};
            leitura.NaoLidos = TServicoEncerrantes(linkor.Contexto())
                                   .LeEncerrantes(leitura.Linhas, [&](int i, const QString& status) {
                                       if (progresso) {
                                           // The row is copied before it goes to `retorno`, so the
                                           // caller's thread gets a value of its own rather than a
                                           // reference into `leitura`, which the engine thread
                                           // keeps changing.
                                           const TLinhaEncerrante linha = leitura.Linhas[i];
                                           retorno([progresso, i, linha, status] { progresso(i, linha, status); });
                                       }
                                   });
            QStringList lidos;
            for (const TLinhaEncerrante& linha : leitura.Linhas)
                if (linha.Marcado && linha.Lido)
                    lidos << linha.CodBico + QStringLiteral(": ") + Seta(linha.Inicial, linha.Final);
            registro.Mudanca = lidos.join(QStringLiteral("; "));
            const QString naoLidos = QStringLiteral("não lidos ") + leitura.NaoLidos.join(QStringLiteral(", "));
            // All marked read gives ok, none read gives a failure, otherwise partial; for example
            // A read from 100 to 150 and B not read give "A: 100 → 150" with a partial "não lidos
            // B".
            if (leitura.NaoLidos.isEmpty())
                registro.Resultado = kResultadoOk;
            else if (lidos.isEmpty())
                registro.Resultado = ResultadoFalhou(naoLidos);
            else
                registro.Resultado = ResultadoParcial(naoLidos);
            return leitura;
        },
        std::move(concluido));
}

void TOperacoesLocais::GravaEncerrantes(QObject* dono, const TSolicitante& usuario, const QList<TLinhaEncerrante>& linhas,
                                        TProgressoGravacao progresso, TConclusao<TResultadoGravacao> concluido)
{
    Roda<TResultadoGravacao>(
        FMotor, dono, usuario,
        [linhas](TLinkor&, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("grava encerrantes");
            QStringList mudancas;
            for (const TLinhaEncerrante& linha : linhas) {
                if (!linha.Marcado)
                    continue;
                registro.Bicos << linha.CodBico;
                mudancas << linha.CodBico + QStringLiteral(": ") + Seta(linha.Inicial, linha.Final);
            }
            registro.Mudanca = mudancas.join(QStringLiteral("; "));
        },
        [linhas, progresso = std::move(progresso)](TLinkor& linkor, const TRetorno& retorno,
                                                   TOperacaoRegistrada& registro) {
            TServicoEncerrantes servico(linkor.Contexto());
            // Each status the service reports is forwarded to the caller's thread when a progress
            // callback was given.
            TResultadoGravacao resultado = servico.GravaEncerrantes(linhas, [&](const QString& status) {
                if (progresso)
                    retorno([progresso, status] { progresso(status); });
            });
            // One transaction: every marked row or none.
            const QString texto = UmaLinha(resultado.Mensagens.join(QStringLiteral(" ")));
            // On success the outcome names the shift key the rows went under; otherwise all the
            // messages are joined into one line as the failure.
            if (resultado.Encerra)
                registro.Resultado = kResultadoOk + QStringLiteral(" (turno ") + servico.ChaveTurno() + QStringLiteral(")");
            else
                registro.Resultado = ResultadoFalhou(texto);
            return resultado;
        },
        std::move(concluido));
}

void TOperacoesLocais::GravaPrecos(QObject* dono, const TSolicitante& usuario, const QList<TLinhaPreco>& linhas,
                                   TConclusao<TResultadoPrecos> concluido)
{
    Roda<TResultadoPrecos>(
        FMotor, dono, usuario,
        [linhas](TLinkor&, TOperacaoRegistrada& registro) {
            // The prices as typed: what was asked, even one the check refuses.
            registro.Acao = QStringLiteral("preço");
            QStringList pedidos;
            for (const TLinhaPreco& linha : linhas) {
                registro.Bicos << linha.CodBico;
                if (linha.Preco != linha.PrecoAnterior)
                    pedidos << linha.CodBico + QStringLiteral(": ") + Seta(linha.PrecoAnterior, linha.Preco);
            }
            registro.Mudanca = pedidos.isEmpty() ? QStringLiteral("sem alteração") : pedidos.join(QStringLiteral("; "));
        },
        [linhas](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            // Checked on a copy; `digitado` keeps each price as it was before its check, for the
            // log line of a refusal.
            QList<TLinhaPreco> conferidas = linhas;
            QStringList mudancas;
            for (TLinhaPreco& linha : conferidas) {
                const QString digitado = linha.Preco;
                const TValidacaoPreco validacao = TServicoAlteraPreco::ValidaPreco(linha.Preco, linkor.Contexto().Regional());
                // The first refused price ends the step: Mudanca is narrowed to that row and the
                // raise, caught by Roda, logs the failure before GravaPrecos is ever reached.
                if (validacao != TValidacaoPreco::Valido) {
                    registro.Mudanca = linha.CodBico + QStringLiteral(": ") + Seta(linha.PrecoAnterior, digitado);
                    throw EErro(TServicoAlteraPreco::MensagemValidacao(validacao));
                }
                if (linha.Preco != linha.PrecoAnterior)
                    mudancas << linha.CodBico + QStringLiteral(": ") + Seta(linha.PrecoAnterior, linha.Preco);
            }
            registro.Mudanca = mudancas.isEmpty() ? QStringLiteral("sem alteração") : mudancas.join(QStringLiteral("; "));
            const TResultadoPrecos resultado = TServicoAlteraPreco(linkor.Contexto()).GravaPrecos(conferidas);
            // No failure gives ok; a failure with nothing in Gravados is a failure; a failure
            // after some rows went through is partial.
            if (!resultado.Falhou())
                registro.Resultado = kResultadoOk;
            else if (resultado.Gravados.isEmpty())
                registro.Resultado = ResultadoFalhou(UmaLinha(TServicoAlteraPreco::MensagemFalha(resultado)));
            else
                registro.Resultado = ResultadoParcial(UmaLinha(TServicoAlteraPreco::MensagemFalha(resultado)));
            return resultado;
        },
        std::move(concluido));
}

void TOperacoesLocais::Bloqueia(QObject* dono, const TSolicitante& usuario, const QList<TBicoBloqueio>& bicos,
                                TConclusao<TResultadoBloqueio> concluido)
{
    Roda<TResultadoBloqueio>(
        FMotor, dono, usuario,
        [bicos](TLinkor&, TOperacaoRegistrada& registro) {
            // `resultado` only collects which nozzles change each way, to pick the action's name;
            // it is not returned.
            TResultadoBloqueio resultado;
            QStringList mudancas;
            for (const TBicoBloqueio& bico : bicos) {
                // A row whose mark already matches its state asks for nothing.
                if (bico.Marcado == bico.Bloqueado)
                    continue;
                registro.Bicos << bico.CodBico;
                (bico.Marcado ? resultado.Bloqueados : resultado.Liberados) << bico.CodBico;
                mudancas << bico.CodBico + QStringLiteral(": ")
                        + (bico.Marcado ? Seta(QStringLiteral("liberado"), QStringLiteral("bloqueado"))
                                        : Seta(QStringLiteral("bloqueado"), QStringLiteral("liberado")));
            }
            // With nothing to change, the line still says what was asked, and of which nozzles.
            bool pedeBloqueio = !resultado.Bloqueados.isEmpty();
            bool pedeLiberacao = !resultado.Liberados.isEmpty();
            // Every row is listed, and its mark alone sets the flags; for example one marked row
            // that is already blocked gives "bloqueia" with "sem alteração".
            if (mudancas.isEmpty())
                for (const TBicoBloqueio& bico : bicos) {
                    registro.Bicos << bico.CodBico;
                    (bico.Marcado ? pedeBloqueio : pedeLiberacao) = true;
                }
            // No release asked reads as "bloqueia", which is also the name when the list is empty.
            registro.Acao = !pedeLiberacao ? QStringLiteral("bloqueia")
                : !pedeBloqueio            ? QStringLiteral("libera")
                                           : QStringLiteral("bloqueia e libera");
            registro.Mudanca = mudancas.isEmpty() ? QStringLiteral("sem alteração") : mudancas.join(QStringLiteral("; "));
        },
        [bicos](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            // The change lists are rebuilt here rather than taken from the request part, which
            // runs in a separate lambda.
            TResultadoBloqueio resultado;
            for (const TBicoBloqueio& bico : bicos)
                if (bico.Marcado != bico.Bloqueado)
                    (bico.Marcado ? resultado.Bloqueados : resultado.Liberados) << bico.CodBico;
            resultado.Falhas = TServicoBloqueio(linkor.Contexto()).EnviaComandos(bicos, &resultado.BicosFalhos);
            // A refused nozzle is dropped from both lists, so Bloqueados and Liberados hold only
            // commands that took effect.
            for (const QString& bico : resultado.BicosFalhos) {
                resultado.Bloqueados.removeAll(bico);
                resultado.Liberados.removeAll(bico);
            }
            const QString falhas = QStringLiteral("sem efeito em ") + resultado.BicosFalhos.join(QStringLiteral(", "))
                + QStringLiteral(": ") + UmaLinha(resultado.Falhas.join(QStringLiteral("; ")));
            // Blocking A and releasing B with A refused leaves Liberados as B alone, so the
            // outcome is partial "sem effect em A: …" with A's message.
            if (resultado.BicosFalhos.isEmpty())
                registro.Resultado = kResultadoOk;
            else if (resultado.Bloqueados.isEmpty() && resultado.Liberados.isEmpty())
                registro.Resultado = ResultadoFalhou(falhas);
            else
                registro.Resultado = ResultadoParcial(falhas);
            return resultado;
        },
        std::move(concluido));
}

void TOperacoesLocais::PausaLeitura(QObject* dono, TConclusao<TVazio> concluido)
{
    // Goes through Roda only to get an answer; with no request part nothing is logged.
    Roda<TVazio>(
        FMotor, dono, {}, {},
        [](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada&) {
            linkor.Ciclo().ParaLeitura();
            return TVazio{};
        },
        std::move(concluido));
}

void TOperacoesLocais::RetomaLeitura(QObject* dono)
{
    // A bare job with no completion: the caller gets no answer and no log line is written.
    FMotor.Executa(dono, [](TLinkor& linkor, const TRetorno&) { linkor.Ciclo().HabilitaLeitura(); });
}

void TOperacoesLocais::Captura(QObject* dono, const TSolicitante& usuario, qint32 id, const QString& texto,
                               TConclusao<TResultadoCaptura> concluido)
{
    Roda<TResultadoCaptura>(
        FMotor, dono, usuario,
        [id](TLinkor&, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("captura");
            registro.Mudanca = QStringLiteral("ID ") + QString::number(id);
        },
        [id, texto](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            const TResultadoCaptura resultado = TServicoCaptura(linkor).Captura(id, texto);
            registro.Resultado = resultado.Gravado ? kResultadoOk : ResultadoFalhou(UmaLinha(resultado.Texto));
            return resultado;
        },
        std::move(concluido));
}

void TOperacoesLocais::AcertaRelogio(QObject* dono, const TSolicitante& usuario, TConclusao<TResultadoRelogio> concluido)
{
    Roda<TResultadoRelogio>(
        FMotor, dono, usuario,
        [](TLinkor& linkor, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("relógio");
            // The concentrator's own clock is not read: only what it is set to is known.
            registro.Mudanca = Seta(QStringLiteral("?"), DataHoraAgora(linkor.Contexto()));
        },
        [](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            TContexto& contexto = linkor.Contexto();
            TResultadoRelogio resultado;
            resultado.DataHora = DataHoraAgora(contexto);
            registro.Mudanca = Seta(QStringLiteral("?"), resultado.DataHora);
            // If Acerta raises, Roda logs the failure; reaching the next line means ok.
            TServicoRelogio(contexto).Acerta();
            registro.Resultado = kResultadoOk;
            return resultado;
        },
        std::move(concluido));
}

void TOperacoesLocais::AlteraIntervalo(QObject* dono, const TSolicitante& usuario, const QString& segundos,
                                       TConclusao<TResultadoIntervalo> concluido)
{
    Roda<TResultadoIntervalo>(
        FMotor, dono, usuario,
        [segundos](TLinkor& linkor, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("intervalo");
            // interval() is in milliseconds and the division truncates, for example 15000 gives 15
            // and 1500 gives 1.
            registro.Mudanca = Seta(QString::number(linkor.Ciclo().LeConcentrador().interval() / 1000) + QStringLiteral(" s"),
                                    segundos.trimmed() + QStringLiteral(" s"));
        },
        [segundos](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            TResultadoIntervalo resultado;
            resultado.Anterior = linkor.Ciclo().LeConcentrador().interval() / 1000;
            resultado.Falha = TServicoTempoLeitura(linkor).AlteraTempo(segundos);
            // Read again after the call, so Atual shows whatever interval AlteraTempo left in
            // place.
            resultado.Atual = linkor.Ciclo().LeConcentrador().interval() / 1000;
            registro.Resultado = resultado.Falha.isEmpty() ? kResultadoOk : ResultadoFalhou(UmaLinha(resultado.Falha));
            return resultado;
        },
        std::move(concluido));
}

namespace {
// Shared by the two journal steps: a context with no open journal raises, which Roda turns into
// the answer's error.
TDiario& DiarioAberto(TLinkor& linkor)
{
    TDiario* diario = linkor.Contexto().Diario();
    if (!diario)
        throw EErro(QStringLiteral("O diário do Linkor não está aberto."));
    return *diario;
}
} // namespace

void TOperacoesLocais::ListaDiario(QObject* dono, TFiltroDiario filtro, const QDate& dia,
                                   TConclusao<QList<TEntradaDiario>> concluido)
{
    Roda<QList<TEntradaDiario>>(
        FMotor, dono, {}, {},
        [filtro, dia](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada&) {
            return DiarioAberto(linkor).Lista(filtro, dia);
        },
        std::move(concluido));
}

void TOperacoesLocais::ReenviaDiario(QObject* dono, const TSolicitante& usuario, qint64 numero, bool novaSequencia,
                                     TConclusao<TResultadoReenvio> concluido)
{
    Roda<TResultadoReenvio>(
        FMotor, dono, usuario,
        [numero, novaSequencia](TLinkor&, TOperacaoRegistrada& registro) {
            registro.Acao = QStringLiteral("reenvia diário");
            registro.Mudanca = (numero > 0 ? QStringLiteral("entrada %1").arg(numero) : QStringLiteral("todas as retidas"))
                + Seta(QStringLiteral(": retida"), QStringLiteral("aguardando"))
                + (novaSequencia ? QStringLiteral(" (nova sequência)") : QString());
        },
        [usuario = usuario.Usuario, numero, novaSequencia](TLinkor& linkor, const TRetorno&, TOperacaoRegistrada& registro) {
            TDiario& diario = DiarioAberto(linkor);
            TResultadoReenvio resultado;
            // A positive `numero` asks for that one entry; zero or less asks for every held entry.
            resultado.Quantas = diario.Reenvia(numero > 0 ? std::optional<qint64>(numero) : std::nullopt, novaSequencia,
                                               usuario, linkor.Contexto().Relogio().Agora());
            // When a single entry was asked for and none was re-sent, the raise says why: it is
            // missing, being written, or in a state that cannot be re-sent; Roda logs it as the
            // failure.
            if (resultado.Quantas == 0 && numero > 0) {
                const std::optional<TEntradaDiario> e = diario.Entrada(numero);
                if (!e)
                    throw EErro(QStringLiteral("A entrada %1 não existe no diário %2.").arg(numero).arg(diario.Caminho()));
                if (e->Gravando)
                    throw EErro(QStringLiteral("A entrada %1 está sendo gravada no banco do posto, ou a gravação foi "
                                               "interrompida e o Linkor ainda não confirmou se ela foi gravada: não "
                                               "pode ser reenviada agora.")
                                    .arg(numero));
                throw EErro(QStringLiteral("A entrada %1 está %2: só uma entrada retida ou sumida pode ser reenviada.")
                                .arg(numero)
                                .arg(NomeEstado(e->Estado)));
            }
            // For every held entry, zero re-sent is still ok, for example "0 entrada(s)"; three
            // re-sent give "3 entrada(s)".
            registro.Resultado = kResultadoOk + QStringLiteral(": %1 entrada(s)").arg(resultado.Quantas);
            return resultado;
        },
        std::move(concluido));
}
