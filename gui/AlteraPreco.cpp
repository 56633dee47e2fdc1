/*
 * A dialog for editing nozzle prices. The grid is filled through FTrabalho, and only columns other
 * than nozzle and description open an editor. Enter or Tab, whether in the grid or in its editor,
 * goes through GridBombasKeyDown or SaiDaCelula, and both check the price with ValidaPreco before
 * the cursor moves. OK checks every row again, sends the rows through FTrabalho and copies each
 * written price into the previous-price column. Celula and DefineCelula count rows from 1, while
 * setCurrentCell counts from 0.
 */
#include "AlteraPreco.h"

#include "Contexto.h"
#include "Erro.h"
#include "Linkor.h"


#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>

namespace {

// Opens the cell editor only where the dialog allows it; Enter and Tab in it are the dialog's.
class TDelegadoGrade : public QStyledItemDelegate {
public:
    TDelegadoGrade(TFAlteraPreco* dialogo) : QStyledItemDelegate(dialogo), FDialogo(dialogo) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override
    {
        QString texto = indice.data().toString();
        // The row is passed as row + 1, the 1-based numbering of the dialog's grid calls. A false
        // answer returns no editor, so the cell stays read-only whatever edit trigger fired.
        if (!FDialogo->GridBombasGetEditText(indice.column(), indice.row() + 1, texto))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, opcao, indice);
    }

protected:
    // Qt installs the delegate as the event filter of each editor it creates, so this sees the
    // editor's keys before the editor does.
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        auto* editor = qobject_cast<QWidget*>(objeto);
        if (editor && evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Tab || tecla == Qt::Key_Backtab) {
                // The typed text is the cell's before anything moves; Esc stays the editor's own
                // (the edit is dropped).
                emit commitData(editor);
                // NoHint keeps the view from moving the current cell itself. All moving is left to
                // SaiDaCelula, after validation.
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                try {
                    FDialogo->SaiDaCelula(tecla);
                } catch (const std::exception& e) {
                    FDialogo->Mensagens().MostraErroPadrao(MensagemDe(e));
                }
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(objeto, evento);
    }

private:
    TFAlteraPreco* FDialogo;
};

// The grid's own key handling, after the dialog's preview and before the grid's.
class TTeclasGrade : public QObject {
public:
    TTeclasGrade(QObject* dono, std::function<void(QKeyEvent*)> tratamento)
        : QObject(dono), FTratamento(std::move(tratamento))
    {
    }
    bool eventFilter(QObject*, QEvent* evento) override
    {
        if (evento->type() == QEvent::KeyPress)
            FTratamento(static_cast<QKeyEvent*>(evento));
        // Returning false lets the grid still handle every key, arrows included, after the
        // dialog's handler has run.
        return false;
    }

private:
    std::function<void(QKeyEvent*)> FTratamento;
};

} // namespace

// AssumeOperacoes is called only after the delegated constructor has finished, once FTrabalho is
// built on the new TOperacoesLocais.
TFAlteraPreco::TFAlteraPreco(TMotor& motor, QWidget* parent)
    : TFAlteraPreco(motor.Linkor().Contexto(), *new TOperacoesLocais(motor), parent)
{
    FTrabalho.AssumeOperacoes();
}

TFAlteraPreco::TFAlteraPreco(TContexto& contexto, TOperacoesPosto& operacoes, QWidget* parent)
    : TFrmBasico(contexto, parent), FTrabalho(this, operacoes, [this](bool espera) {
          // FTrabalho's wait callback disables both buttons while it is waiting. It uses BtOk and
          // BtCancelar, which exist only after CriaComponentes, so FTrabalho must not call it
          // before then.
          BtOk->setEnabled(!espera);
          BtCancelar->setEnabled(!espera);
      })
{
    // The widgets must come first, because FormCreate starts loading prices into GridBombas.
    CriaComponentes();
    FormCreate();
}

TFAlteraPreco::~TFAlteraPreco()
{
    // Clears FAlteraPreco only while it still names this dialog, so it never points to a destroyed
    // one. FormClose does the same on close.
    if (FAlteraPreco == this)
        FAlteraPreco = nullptr;
}

void TFAlteraPreco::CriaComponentes()
{
    setObjectName(QStringLiteral("FAlteraPreco"));
    setWindowTitle(QStringLiteral("Alterar Preços das Bombas"));
    setFixedSize(412, 249);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(0, 0, 412, 203);

    // Each width holds the cell and its grid line.
    GridBombas = new TGradeBicos({QStringLiteral("Bico"), QStringLiteral("Descrição"), QStringLiteral("Preço")},
                                 {66, 254, 90}, kColunas, -1, Panel1);
    // Inside the 1-pixel sunken line the frame is 410 pixels wide, which the widths 66 + 254 + 90
    // fill exactly.
    GridBombas->setGeometry(Panel1->contentsRect());
    GridBombas->DefineColunaEditavel(kColPreco);
    GridBombas->horizontalHeader()->setFixedHeight(19);
    GridBombas->verticalHeader()->setDefaultSectionSize(19);
    GridBombas->setSelectionMode(QAbstractItemView::ContiguousSelection);
    GridBombas->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridBombas->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                                | QAbstractItemView::EditKeyPressed);
    GridBombas->setItemDelegate(new TDelegadoGrade(this));
    GridBombas->setStyleSheet(QStringLiteral(
        "QTableWidget { gridline-color: black; }"));
    // Each key is turned into a code by CodigoTecla and handed to GridBombasKeyDown. An exception
    // becomes an error message rather than leaving the event handler.
    GridBombas->installEventFilter(new TTeclasGrade(this, [this](QKeyEvent* tecla) {
        quint16 Key = CodigoTecla(tecla->key(), tecla->modifiers());
        try {
            GridBombasKeyDown(Key, tecla->modifiers());
        } catch (const std::exception& e) {
            Mensagens().MostraErroPadrao(MensagemDe(e));
        }
    }));

    BtOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setGeometry(101, 207, 75, 25);
    connect(BtOk, &QPushButton::clicked, this, &TFAlteraPreco::BtOkClick);
    BtCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancelar"),
                                 this);
    BtCancelar->setObjectName(QStringLiteral("BtCancelar"));
    BtCancelar->setGeometry(225, 207, 75, 25);
    connect(BtCancelar, &QPushButton::clicked, this, &TFAlteraPreco::BtCancelarClick);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The status bar takes the last 16 pixels of the fixed 249-pixel height, below the buttons at
    // 207–232.
    StatusBar1->setGeometry(0, 249 - 16, 412, 16);
}

void TFAlteraPreco::FormCreate()
{
    TFrmBasico::FormCreate();
    CarregaPrecos();
}

void TFAlteraPreco::Informa(const QString& texto)
{
    Mensagens().MostraMensagem(TTipoMensagem::Informacao, texto, TBotoes::Ok);
}

void TFAlteraPreco::FormClose()
{
    TFrmBasico::FormClose();
    if (FAlteraPreco == this)
        FAlteraPreco = nullptr;
}

TLinhaPreco TFAlteraPreco::Linha(int Row) const
{
    // Fields follow TLinhaPreco's order, so the concentrator and previous-price columns written by
    // PreencheGrade travel with the row.
    return {GridBombas->Celula(Row, kColBico), GridBombas->Celula(Row, kColDescricao), GridBombas->Celula(Row, kColPreco),
            GridBombas->Celula(Row, kColConcentrador), GridBombas->Celula(Row, kColAnterior)};
}

void TFAlteraPreco::CarregaPrecos()
{
    // The grid is emptied first, so while loading, or after a failed load, no stale rows can be
    // edited or sent.
    PreencheGrade({});
    FTrabalho.Carrega<QList<TLinhaPreco>>(
        [this](auto fim) { FTrabalho.Operacoes().CarregaPrecos(this, std::move(fim)); },
        [this](const QList<TLinhaPreco>& linhas) { PreencheGrade(linhas); },
        [this](const QString& erro) {
            Mensagens().MostraErroPadrao(erro);
            close();
        });
}

void TFAlteraPreco::PreencheGrade(const QList<TLinhaPreco>& linhas)
{
    // Row r takes linhas[r - 1]. With three entries, rows 1, 2 and 3 get entries 0, 1 and 2.
    GridBombas->Esvazia(static_cast<int>(linhas.size()));
    for (int r = 1; r <= linhas.size(); ++r) {
        const TLinhaPreco& linha = linhas[r - 1];
        GridBombas->DefineCelula(r, kColBico, linha.CodBico);
        GridBombas->DefineCelula(r, kColDescricao, linha.Descricao);
        GridBombas->DefineCelula(r, kColPreco, linha.Preco);
        GridBombas->DefineCelula(r, kColConcentrador, linha.CodConcentrador);
        GridBombas->DefineCelula(r, kColAnterior, linha.PrecoAnterior);
    }
    // The first nozzle's code is current: one Enter lands on its price, so Enter, price, Enter
    // prices the first nozzle.
    GridBombas->setCurrentCell(0, kColBico);
}

// Row and text are ignored and only the column decides.
bool TFAlteraPreco::GridBombasGetEditText(int ACol, int, QString&)
{
    // Nozzle and description are shown, never edited.
    return ACol != kColBico && ACol != kColDescricao;
}

bool TFAlteraPreco::ValidaPreco(int Col, int Row)
{
    // Enter on the nozzle code moves the cursor to the description here. GridBombasKeyDown reads
    // the column again after this returns and steps once more, onto the price.
    if (Col == kColBico) {
        GridBombas->setCurrentCell(GridBombas->currentRow(), kColDescricao);
        return true;
    }
    if (Col != kColPreco)
        return true;
    QString texto = GridBombas->Celula(Row, kColPreco);
    const TValidacaoPreco validacao = TServicoAlteraPreco::ValidaPreco(texto, Regional());
    // The text goes back into the cell whatever the outcome, so the cell shows and later sends
    // whatever the service left in texto.
    GridBombas->DefineCelula(Row, kColPreco, texto);
    if (validacao == TValidacaoPreco::Valido)
        return true;
    Informa(TServicoAlteraPreco::MensagemValidacao(validacao));
    // Row counts from 1 and setCurrentCell from 0, hence Row - 1. The cursor returns to the
    // refused price, and false stops the caller from moving on or saving.
    GridBombas->setCurrentCell(Row - 1, kColPreco);
    GridBombas->setFocus();
    return false;
}

void TFAlteraPreco::GridBombasKeyDown(quint16& Key, Qt::KeyboardModifiers)
{
    if (Key != kTeclaEnter)
        return;
    if (!ValidaPreco(GridBombas->currentColumn(), GridBombas->LinhaAtual()))
        return;
    // Column and row are read after ValidaPreco, because it may have moved the cursor.
    const int coluna = GridBombas->currentColumn();
    const int linha = GridBombas->currentRow();
    // Left of the price the cursor steps right. On a price it goes to the next row's price, and
    // from the last row, rowCount() - 1, to OK, so repeated Enter walks every price and ends on
    // OK.
    if (coluna < kColPreco)
        GridBombas->setCurrentCell(linha, coluna + 1);
    else if (linha == GridBombas->rowCount() - 1)
        BtOk->setFocus();
    else
        GridBombas->setCurrentCell(linha + 1, kColPreco);
}

void TFAlteraPreco::SaiDaCelula(int tecla)
{
    // The editor has just closed, so focus returns to the grid before any move or message.
    GridBombas->setFocus(Qt::OtherFocusReason);
    const int linha = GridBombas->currentRow();
    // Enter from the editor takes exactly the path of Enter pressed on the grid.
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        quint16 Key = kTeclaEnter;
        GridBombasKeyDown(Key, Qt::NoModifier);
        return;
    }
    // Tab and Backtab check the price of the row being left, whichever column the editor was in.
    if (!ValidaPreco(kColPreco, GridBombas->LinhaAtual()))
        return;
    const bool volta = tecla == Qt::Key_Backtab;
    const int destino = linha + (volta ? -1 : 1);
    // With 3 rows, Tab from index 2 gives 3, which is outside the grid, so focus leaves it
    // forward. Backtab from index 0 gives -1, and focus leaves it backward.
    if (destino >= 0 && destino < GridBombas->rowCount())
        GridBombas->setCurrentCell(destino, kColPreco);
    else
        focusNextPrevChild(!volta); // out of the grid, as Tab from it goes
}

void TFAlteraPreco::BtOkClick()
{
    // "&OK" by its letter leaves a cell editor open: what it holds is the cell's first.
    if (QWidget* foco = focusWidget(); foco && foco != GridBombas && GridBombas->isAncestorOf(foco))
        GridBombas->setFocus(Qt::OtherFocusReason);
    // Every row is checked before anything is written or sent: a refused row leaves the pumps and
    // the database as they were.
    QList<TLinhaPreco> linhas;
    // Checks rows 1 to QuantidadeLinhas() - 1. The first refused price ends the click with the
    // cursor on it.
    for (int r = 1; r < GridBombas->QuantidadeLinhas(); ++r) {
        if (!ValidaPreco(kColPreco, r))
            return;
        linhas << Linha(r);
    }
    // Both lambdas capture linhas by value, so the result is matched against exactly the list that
    // was sent, whatever the grid holds by then.
    FTrabalho.Executa<TResultadoPrecos>(
        [this, linhas](auto fim) { FTrabalho.Operacoes().GravaPrecos(this, FTrabalho.Usuario(), linhas, std::move(fim)); },
        [this, linhas](const TRespostaOperacao<TResultadoPrecos>& resposta) {
            // When the whole operation fails, no previous-price cell changes.
            if (resposta.Falhou()) {
                Mensagens().MostraErroPadrao(resposta.Erro);
                return;
            }
            // The r <= linhas.size() bound keeps linhas[r - 1] in range if the grid's row count
            // differs from the rows sent. Only nozzles listed in Gravados are updated.
            const TResultadoPrecos* resultado = &resposta.Dados;
            // What pump and database now agree on is the price the next "&OK" starts from.
            for (int r = 1; r < GridBombas->QuantidadeLinhas() && r <= linhas.size(); ++r)
                if (resultado->Gravados.contains(linhas[r - 1].CodBico))
                    GridBombas->DefineCelula(r, kColAnterior, linhas[r - 1].Preco);
            // Some nozzles can be written and others not. The cells already updated stay as they
            // are, and the service's failure text follows.
            if (resultado->Falhou())
                Mensagens().MostraMensagem(TTipoMensagem::Erro, TServicoAlteraPreco::MensagemFalha(*resultado),
                                           TBotoes::Ok);
        });
}

void TFAlteraPreco::BtCancelarClick()
{
    close();
}
