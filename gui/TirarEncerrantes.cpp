/*
 * Shows a dialog that lists the station's nozzles in a grid, lets the operator mark the ones to
 * read, asks the concentrator for their totalizer readings and then stores them. Rows from 1 on
 * hold one nozzle each, and the grid's cells are the only copy of the readings: LeGrade rebuilds
 * TLinhaEncerrante values from them before each read or save. Every slow step goes through
 * FTrabalho. Its Carrega fills the grid when the form is created, its Executa runs the reading and
 * the saving, and while it waits HabilitaBotoes keeps all four buttons disabled. Button,
 * double-click and space-key handlers run inside Protegido, so a std::exception becomes an error
 * message.
 */
#include "TirarEncerrantes.h"

#include "Contexto.h"
#include "Erro.h"
#include "Grade.h"
#include "Linkor.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These texts also hold BtMarcar's state: BtMarcarClick compares the button's current text with
// them to decide whether to mark or unmark, so changing one here changes both the label and the
// behaviour.
const QString kMarcarTodos = QStringLiteral("Marcar Todos");
const QString kDesmarcarTodos = QStringLiteral("Desmarcar Todos");

// A marked row: light green with blue text, over the grid's own drawing.
class TDesenhoEncerrantes : public QStyledItemDelegate {
public:
    // The grid is the delegate's Qt parent, so the delegate goes away with the grid; FGrade is
    // kept only to ask whether a row is marked.
    explicit TDesenhoEncerrantes(TGradeBicos* grade) : QStyledItemDelegate(grade), FGrade(grade) {}
    // The default drawing comes first. For a marked row the fill then covers it, including any
    // selection colour, and the cell's text is drawn again in the cell's own font, 2 pixels in
    // from the top-left corner.
    void paint(QPainter* pintor, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override
    {
        QStyledItemDelegate::paint(pintor, opcao, indice);
        if (!FGrade->MarcadaIndice(indice))
            return;
        // save and restore keep the pen and font set here from carrying over into the painting of
        // the next cell.
        pintor->save();
        pintor->fillRect(opcao.rect, QColor(164, 255, 209));
        pintor->setPen(QColor(0, 0, 255));
        pintor->setFont(opcao.font);
        pintor->drawText(opcao.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         indice.data().toString());
        pintor->restore();
    }

private:
    TGradeBicos* FGrade;
};

// Places a button at a fixed spot inside dono. With autoDefault off, a focused button does not
// become the dialog's default button, so Enter does not press it that way.
QPushButton* Botao(QWidget* dono, const QString& nome, const QString& titulo, const QRect& lugar)
{
    auto* botao = new QPushButton(titulo, dono);
    botao->setObjectName(nome);
    botao->setGeometry(lugar);
    botao->setCursor(Qt::PointingHandCursor);
    botao->setAutoDefault(false);
    return botao;
}

} // namespace

// Points at a form of this class while one is registered. The destructor and FormClose clear it
// only while it still points at that same object, so closing one form never clears another's
// entry.
TFTirarEncerrantes* TFTirarEncerrantes::FTirarEncerrantes = nullptr;

// Builds its own TOperacoesLocais on the heap from the engine and hands it by reference to the
// main constructor. AssumeOperacoes is called only on this path, where the operations object was
// made here, and not when a caller passes its own.
TFTirarEncerrantes::TFTirarEncerrantes(TMotor& motor, QWidget* parent)
    : TFTirarEncerrantes(motor.Linkor().Contexto(), *new TOperacoesLocais(motor), parent)
{
    FTrabalho.AssumeOperacoes();
}

// FTrabalho gets a callback that turns the buttons off while it waits and back on afterwards.
// CriaComponentes must run before FormCreate, because FormCreate fills GridBombas.
TFTirarEncerrantes::TFTirarEncerrantes(TContexto& contexto, TOperacoesPosto& operacoes, QWidget* parent)
    : TFrmBasico(contexto, parent), FTrabalho(this, operacoes, [this](bool espera) { HabilitaBotoes(!espera); })
{
    setObjectName(QStringLiteral("FTirarEncerrantes"));
    CriaComponentes();
    FormCreate();
}

TFTirarEncerrantes::~TFTirarEncerrantes()
{
    if (FTirarEncerrantes == this)
        FTirarEncerrantes = nullptr;
}

void TFTirarEncerrantes::CriaComponentes()
{
    setWindowTitle(QStringLiteral("Tirar Encerrantes"));
    // The size is fixed at 549 by 412. The panel takes the top 366 pixels, the buttons sit at y
    // 370 with height 25, and the status bar fills the last 16 pixels, from y 396 (412 - 16).
    setFixedSize(549, 412);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 549, 366);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);

    // Only five columns get a header and a width. kColunas and ColMarca are passed as well, and
    // the form also writes ColConcentrador and ColLido, which have no header here.
    GridBombas = new TGradeBicos({QStringLiteral("Bico"), QStringLiteral("Descrição"), QStringLiteral("Inicial"),
                                  QStringLiteral("Final"), QStringLiteral("Saida")},
                                 {65, 225, 86, 83, 82}, kColunas, ColMarca, Panel1);
    // A range of cells can be selected; nothing is edited.
    GridBombas->setSelectionMode(QAbstractItemView::ContiguousSelection);
    GridBombas->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridBombas->setItemDelegate(new TDesenhoEncerrantes(GridBombas));
    // The form filters the grid's events so it can catch the space key; see eventFilter.
    GridBombas->installEventFilter(this);
    layout->addWidget(GridBombas);
    // A double-click toggles the mark of the current row. The clicked cell's coordinates are
    // dropped, and GridBombasDblClick reads LinhaAtual instead.
    connect(GridBombas, &QTableWidget::cellDoubleClicked, this, [this] { Protegido([this] { GridBombasDblClick(); }); });

    BtMarcar = Botao(this, QStringLiteral("BtMarcar"), kMarcarTodos, QRect(4, 370, 110, 25));
    BtEncerrantes = Botao(this, QStringLiteral("BtEncerrantes"),
                          QStringLiteral("Capturar encerrantes dos bicos selecionados"), QRect(120, 370, 265, 25));
    // The capture button's text is drawn in navy through its own palette copy, so the other
    // buttons keep the style's colours.
    QPalette navy = BtEncerrantes->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    BtEncerrantes->setPalette(navy);
    BtOk = Botao(this, QStringLiteral("BtOk"), QStringLiteral("&OK"), QRect(390, 370, 75, 25));
    BtOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BtCancelar = Botao(this, QStringLiteral("BtCancelar"), QStringLiteral("&Cancelar"), QRect(466, 370, 75, 25));
    BtCancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(BtMarcar, &QPushButton::clicked, this, [this] { Protegido([this] { BtMarcarClick(); }); });
    connect(BtEncerrantes, &QPushButton::clicked, this, [this] { Protegido([this] { BtEncerrantesClick(); }); });
    connect(BtOk, &QPushButton::clicked, this, [this] { Protegido([this] { BtOkClick(); }); });
    connect(BtCancelar, &QPushButton::clicked, this, [this] { Protegido([this] { BtCancelarClick(); }); });

    // The status bar is placed by hand along the bottom edge. Its single label, stretched with
    // factor 1, holds the footer text that TextoRodape reads back.
    StRodape = new QStatusBar(this);
    StRodape->setObjectName(QStringLiteral("StRodape"));
    StRodape->setSizeGripEnabled(false);
    StRodape->setGeometry(0, 412 - 16, 549, 16);
    FPainelRodape = new QLabel(StRodape);
    StRodape->addWidget(FPainelRodape, 1);

    // Tab order runs grid, OK, Cancel, capture, then mark-all. The grid takes the first focus.
    setTabOrder(GridBombas, BtOk);
    setTabOrder(BtOk, BtCancelar);
    setTabOrder(BtCancelar, BtEncerrantes);
    setTabOrder(BtEncerrantes, BtMarcar);
    GridBombas->setFocus();
}

template <typename F>
void TFTirarEncerrantes::Protegido(F&& trabalho)
{
    try {
        trabalho();
    } catch (const std::exception& e) {
        Mensagens().MostraErroPadrao(MensagemDe(e));
    }
}

// Each call shows one message box of the given kind, with only an OK button.
void TFTirarEncerrantes::Informa(const QString& texto, TTipoMensagem tipo)
{
    Mensagens().MostraMensagem(tipo, texto, TBotoes::Ok);
}

void TFTirarEncerrantes::FormCreate()
{
    TFrmBasico::FormCreate();
    // The grid is emptied before the load starts, so it stays blank while the nozzles arrive. If
    // the load fails, the error is shown and the form closes, since there is nothing to read.
    PreencheGrade({});
    FTrabalho.Carrega<QList<TLinhaEncerrante>>(
        [this](auto fim) { FTrabalho.Operacoes().CarregaEncerrantes(this, std::move(fim)); },
        [this](const QList<TLinhaEncerrante>& linhas) { PreencheGrade(linhas); },
        [this](const QString& erro) {
            Mensagens().MostraErroPadrao(erro);
            close();
        });
}

void TFTirarEncerrantes::FormClose()
{
    TFrmBasico::FormClose();
    if (FTirarEncerrantes == this)
        FTirarEncerrantes = nullptr;
}

void TFTirarEncerrantes::DefineCelula(int linha, int coluna, const QString& texto)
{
    GridBombas->DefineCelula(linha, coluna, texto);
}

// Takes the column first and the row second, the reverse of GridBombas->Celula and of
// DefineCelula. Every caller in this form passes the column first.
QString TFTirarEncerrantes::Celula(int coluna, int linha) const
{
    return GridBombas->Celula(linha, coluna);
}

int TFTirarEncerrantes::QuantidadeLinhas() const
{
    return GridBombas->QuantidadeLinhas();
}

bool TFTirarEncerrantes::Marcada(int linha) const
{
    return GridBombas->Marcada(linha);
}

// A row counts as read when its ColLido cell holds TGradeBicos::kMarca. BtEncerrantesClick writes
// that value after a successful reading and clears it after a failed one.
bool TFTirarEncerrantes::Lida(int linha) const
{
    return Celula(ColLido, linha) == TGradeBicos::kMarca;
}

QString TFTirarEncerrantes::TextoRodape() const
{
    return FPainelRodape->text();
}

void TFTirarEncerrantes::DefineRodape(const QString& texto)
{
    FPainelRodape->setText(texto);
}

void TFTirarEncerrantes::PreencheGrade(const QList<TLinhaEncerrante>& linhas)
{
    // With no nozzle one empty row stays.
    GridBombas->Esvazia(static_cast<int>(linhas.size()));
    // Row 1 holds the first nozzle, so item i of the list lands on row i + 1. LeGrade and the
    // progress callback in BtEncerrantesClick use the same offset. Example: three nozzles fill
    // rows 1, 2 and 3.
    int r = 1;
    for (const TLinhaEncerrante& linha : linhas) {
        DefineCelula(r, ColBico, linha.CodBico);
        DefineCelula(r, ColDescricao, linha.Descricao);
        DefineCelula(r, ColInicial, linha.Inicial);
        DefineCelula(r, ColFinal, linha.Final);
        DefineCelula(r, ColSaida, linha.Saida);
        DefineCelula(r, ColConcentrador, linha.CodConcentrador);
        ++r;
    }
    GridBombas->setCurrentCell(0, 0);
}

// Rebuilds one nozzle from row r. The mark comes from the grid's own marking state, and the read
// flag comes from the ColLido cell.
TLinhaEncerrante TFTirarEncerrantes::LeLinha(int r) const
{
    return TLinhaEncerrante{Celula(ColBico, r),  Celula(ColDescricao, r), Celula(ColInicial, r),
                            Celula(ColFinal, r), Celula(ColSaida, r),     Celula(ColConcentrador, r),
                            Marcada(r),          Lida(r)};
}

// Walks rows 1 through QuantidadeLinhas - 1. The returned list is a snapshot, so later changes to
// the grid do not reach an operation that has already started with it.
QList<TLinhaEncerrante> TFTirarEncerrantes::LeGrade() const
{
    QList<TLinhaEncerrante> linhas;
    for (int r = 1; r < QuantidadeLinhas(); ++r)
        linhas << LeLinha(r);
    return linhas;
}

// Any row below 1 or past the last one is ignored, and so is any nozzle that
// TServicoEncerrantes::Marcavel rejects.
void TFTirarEncerrantes::AlternaMarca(int linha)
{
    // A nozzle off the concentrator cannot be read, so it is never marked for reading.
    if (linha >= 1 && linha < QuantidadeLinhas() && TServicoEncerrantes::Marcavel(LeLinha(linha)))
        GridBombas->AlternaMarca(linha);
}

void TFTirarEncerrantes::GridBombasDblClick()
{
    AlternaMarca(GridBombas->LinhaAtual());
}

void TFTirarEncerrantes::GridBombasKeyDown(int tecla)
{
    if (tecla == Qt::Key_Space)
        AlternaMarca(GridBombas->LinhaAtual());
}

bool TFTirarEncerrantes::eventFilter(QObject* objeto, QEvent* evento)
{
    // The base filter goes first and may consume the event. Only the space key on the grid is
    // taken and reported as handled, so the table does not act on it too. All other keys and
    // objects get false and go on to their normal handling.
    if (TFrmBasico::eventFilter(objeto, evento))
        return true;
    if (objeto == GridBombas && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Space) {
            Protegido([&] { GridBombasKeyDown(tecla); });
            return true;
        }
    }
    return false;
}

void TFTirarEncerrantes::BtMarcarClick()
{
    const bool marca = BtMarcar->text() == kMarcarTodos;
    if (!marca && BtMarcar->text() != kDesmarcarTodos)
        return;
    for (int r = 1; r < QuantidadeLinhas(); ++r)
        GridBombas->DefineMarca(r, marca && TServicoEncerrantes::Marcavel(LeLinha(r)));
    BtMarcar->setText(marca ? kDesmarcarTodos : kMarcarTodos);
    // Repaints at once so the delegate's green overlay matches the new marks.
    GridBombas->viewport()->repaint();
}

void TFTirarEncerrantes::HabilitaBotoes(bool habilita)
{
    // FTrabalho calls this with false while it waits and with true afterwards, so no second
    // operation can start over a running one.
    for (QPushButton* botao : {BtEncerrantes, BtMarcar, BtOk, BtCancelar})
        botao->setEnabled(habilita);
}

void TFTirarEncerrantes::BtEncerrantesClick()
{
    // Each row read comes back at once: the grid and the status text follow the reading.
    const QList<TLinhaEncerrante> linhas = LeGrade();
    FTrabalho.Executa<TLeituraEncerrantes>(
        [this, linhas](auto fim) {
            FTrabalho.Operacoes().LeEncerrantes(
                this, FTrabalho.Usuario(), linhas,
                [this](int i, const TLinhaEncerrante& linha, const QString& status) {
                    // i indexes linhas, whose first item came from grid row 1, hence i + 1.
                    DefineCelula(i + 1, ColFinal, linha.Final);
                    DefineCelula(i + 1, ColSaida, linha.Saida);
                    // A failed reading clears the ColLido cell, so Lida turns false for that row
                    // and the next capture or save sees it as unread.
                    DefineCelula(i + 1, ColLido, linha.Lido ? TGradeBicos::kMarca : QString());
                    DefineRodape(status);
                },
                std::move(fim));
        },
        [this](const TRespostaOperacao<TLeituraEncerrantes>& resposta) {
            if (resposta.Falhou()) {
                Mensagens().MostraErroPadrao(resposta.Erro);
                return;
            }
            // Once the call succeeds, the footer always gets the summary text, and a message box
            // is added only when some nozzle was left unread.
            const QStringList* naoLidos = &resposta.Dados.NaoLidos;
            DefineRodape(TServicoEncerrantes::TextoLeitura(*naoLidos));
            // The marks stay as the operator left them: they say what "&OK" records, and the
            // unread nozzles can be asked again.
            if (!naoLidos->isEmpty())
                Informa(TServicoEncerrantes::MensagemNaoLidos(*naoLidos), TTipoMensagem::Erro);
        });
}

void TFTirarEncerrantes::BtOkClick()
{
    const QList<TLinhaEncerrante> linhas = LeGrade();
    FTrabalho.Executa<TResultadoGravacao>(
        [this, linhas](auto fim) {
            FTrabalho.Operacoes().GravaEncerrantes(
                this, FTrabalho.Usuario(), linhas, [this](const QString& status) { DefineRodape(status); },
                std::move(fim));
        },
        [this](const TRespostaOperacao<TResultadoGravacao>& resposta) {
            const QString& erro = resposta.Erro;
            // A copy of the reply's data, so that a database error can be appended to its messages
            // before they are shown.
            auto resultado = std::make_shared<TResultadoGravacao>(resposta.Dados);
            if (!erro.isEmpty())
                resultado->Mensagens << QStringLiteral("Erro ao gravar as informações no banco ") + erro;
            // All messages get the same kind: a single failure anywhere shows every one of them as
            // an error.
            const bool falhou = resultado->Falhou || !erro.isEmpty();
            for (const QString& mensagem : resultado->Mensagens)
                Informa(mensagem, falhou ? TTipoMensagem::Erro : TTipoMensagem::Informacao);
            // Done only once every marked reading is stored; otherwise the dialog stays open with
            // its readings, for another try.
            if (resultado->Encerra && erro.isEmpty())
                close();
        });
}

void TFTirarEncerrantes::BtCancelarClick()
{
    // Only closes the form; whatever was read but not saved is dropped with it.
    close();
}
