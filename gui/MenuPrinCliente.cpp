// The main window as a client of the service that polls the station: the same panes, status bar,
// tray and dialogs, fed by the service's signals on the bus instead of an engine of its own.
#include "LogArquivos.h"
#include "MenuPrin.h"
#include "PostoRemoto.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QToolBar>

TMenuPrin::TMenuPrin(TLinkor& linkor, TPostoRemoto& remoto, QWidget* parent)
    : QMainWindow(parent), FLinkor(linkor), FMotor(linkor), FRemoto(&remoto), FOperacoesAtivas(&remoto)
{
    CriaComponentes();
    // The dialogs write numbers as this window's regional settings do; the client converts.
    remoto.DefineRegional(linkor.Contexto().Regional());
    FVersao = TLinkor::kVersao;
    FIniciado = true; // nothing to start here: the toolbar waits for the service instead
    DefineDiaCliente();
    LigaRemoto();
    ConexaoRemota(remoto.Conectado());
}

void TMenuPrin::LigaRemoto()
{
    connect(FRemoto, &TPostoRemoto::ConexaoAlterada, this, &TMenuPrin::ConexaoRemota);
    connect(FRemoto, &TPostoRemoto::DiaCarregado, this, &TMenuPrin::DiaRemoto);
    connect(FRemoto, &TPostoRemoto::LinhaAbastecimento, this, &TMenuPrin::LinhaRemota);
    connect(FRemoto, &TPostoRemoto::StatusAlterado, this, [this](const QString& status) {
        if (FServicoFora)
            return;
        DefineDiaCliente(); // the status changes with every poll: a new day shows soon after midnight
        MostraStatus(status);
    });
    connect(FRemoto, &TPostoRemoto::AvisoAlterado, this, &TMenuPrin::MostraAviso);
    connect(FRemoto, &TPostoRemoto::Mensagem, this, &TMenuPrin::MensagemRemota);
}

void TMenuPrin::ConexaoRemota(bool conectado)
{
    FServicoFora = !conectado;
    // The operator's functions act through the service: none while it is away.
    ToolBar1->setEnabled(conectado);
    if (conectado) {
        MostraStatus(FRemoto->Status().isEmpty() ? kProcurandoAbastecimentos : FRemoto->Status());
        MostraAviso(FRemoto->Aviso());
    } else {
        // What the service said last no longer holds; its notice goes with it.
        MostraAviso(QString());
        MostraStatus(kServicoFora);
    }
    if (CoolTrayIcon1)
        CoolTrayIcon1->setToolTip(DicaBandeja());
}

void TMenuPrin::DefineDiaCliente()
{
    const QDate hoje = FLinkor.Contexto().Relogio().Agora().date();
    if (hoje == FDiaCliente)
        return;
    const bool novoDia = FDiaCliente.isValid();
    FDiaCliente = hoje;
    CabecalhoLog->setPlainText(MontaCabecalhoLog(hoje, FLinkor.Contexto().Regional()).join('\n'));
    if (novoDia) // the pane shows one day, as the day's file holds it
        VisualizaLog->clear();
}

void TMenuPrin::DiaRemoto(const QStringList& linhas)
{
    DefineDiaCliente();
    // The reload opens at the last line, as the window's own reload does.
    VisualizaLog->setPlainText(linhas.join('\n'));
    VisualizaLog->verticalScrollBar()->setValue(VisualizaLog->verticalScrollBar()->maximum());
    FSegueFimLog = true;
}

void TMenuPrin::LinhaRemota(const QString& linha)
{
    DefineDiaCliente();
    VisualizaLog->appendPlainText(linha);
    FEstado.AbastecimentoGravado();
    if (CoolTrayIcon1)
        CoolTrayIcon1->setToolTip(DicaBandeja());
}

void TMenuPrin::MensagemRemota(const QString& texto)
{
    // "Caption: text", a line break as a newline: the box of that kind, as the window's own engine
    // would post it, never waiting for the operator (the service does not wait either).
    TTipoMensagem tipo = TTipoMensagem::Informacao;
    QString corpo = texto;
    for (TTipoMensagem t : {TTipoMensagem::Erro, TTipoMensagem::Informacao, TTipoMensagem::Alerta,
                            TTipoMensagem::Confirmacao}) {
        const QString titulo = TituloMensagem(t) + QStringLiteral(": ");
        if (texto.startsWith(titulo)) {
            tipo = t;
            corpo = texto.mid(titulo.size());
            break;
        }
    }
    corpo.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (tipo == TTipoMensagem::Erro) // what the engine says of a fueling not stored: in front
        MostraJanela();
    FLinkor.Contexto().Mensagens().Posta(tipo, corpo);
}
