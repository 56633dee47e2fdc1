#include "Contexto.h"

#include "Erro.h"
#include "LogOperacoes.h"

#include <cstdio>

TContexto::TContexto(const TRelogio& relogio, TMensagens& mensagens, const TConfiguracaoRegional& regional)
    : FRelogio(relogio), FMensagens(mensagens), FRegional(regional), FLogOperacoes(CompletaLinhaOperacao)
{
    FConexao.DefineRegional(regional);
}

// Freeing the driver leaves the vendor library loaded until the process ends.
TContexto::~TContexto() = default;

void TContexto::DefineConcentrador(std::unique_ptr<TConcentrador> concentrador)
{
    FConcentrador = std::move(concentrador);
}

void TContexto::DefineDiario(std::unique_ptr<TDiario> diario)
{
    FDiario = std::move(diario);
}

void TContexto::GravaLogErro(const QString& mensagem)
{
    try {
        FLogErros.Acrescenta(FRelogio.PastaExecutavel() + QStringLiteral("LogErroConcentrador"),
                             MontaLinhaErro(FRelogio.Agora(), mensagem, FRegional));
    } catch (const EErro& e) {
        // Something planted where the error log goes: standard error (the service's journal) is
        // the one place left to name it; once, not for every line kept meanwhile.
        if (FLogErros.Causa() == TCausaFalhaLog::Recusado && e.Mensagem() != FRecusaDita) {
            FRecusaDita = e.Mensagem();
            std::fprintf(stderr, "%s\n", FRecusaDita.toUtf8().constData());
            std::fflush(stderr);
        }
        throw;
    }
    FRecusaDita.clear();
}
