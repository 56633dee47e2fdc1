/*
 * Keeps a SQLite journal of fuelings as they were read: the raw bytes, the parsed fields, a state
 * and what happened to each entry later. Opening checks that the file is a journal of this layout,
 * refusing newer versions, and creates the layout in an empty file. A damaged file is renamed
 * aside and a fresh one made, unless the caller asked only to open. Acrescenta stores each
 * reading, marking it a repeat of an earlier identical one, or holding it when its fields are
 * implausible. The readers select whole rows in kColunas order, and Poda deletes old entries that
 * need no more attention.
 */
#include "Diario.h"
#include "SqliteDiario.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

using namespace DiarioSqlite;

namespace {

// Version of the layout below, kept in PRAGMA user_version.
constexpr int kVersaoEsquema = 1;
// The longest wait on the other holder of the file (the engine, or the tool beside it).
constexpr int kEsperaMs = 5000;

// Created only while user_version is still 0, under BEGIN IMMEDIATE in Abre. The indexes serve the
// state queries ordered by numero, the repeat lookup by resumo, and the lido_em ranges of Lista,
// Poda and GravadosDesde.
const char* const kEsquema = R"(
CREATE TABLE entradas (
    numero INTEGER PRIMARY KEY AUTOINCREMENT,
    lido_em INTEGER NOT NULL,
    layout TEXT NOT NULL,
    origem TEXT NOT NULL,
    bruto BLOB NOT NULL,
    resumo INTEGER NOT NULL,
    id INTEGER NOT NULL,
    bico TEXT NOT NULL,
    data TEXT NOT NULL,
    hora TEXT NOT NULL,
    litragem REAL NOT NULL,
    valor_total INTEGER NOT NULL,
    preco_unit INTEGER NOT NULL,
    encerrante_final REAL NOT NULL,
    cod_fid TEXT NOT NULL,
    estado TEXT NOT NULL,
    motivo TEXT NOT NULL DEFAULT '',
    motivo_em INTEGER,
    tentativas INTEGER NOT NULL DEFAULT 0,
    sequencia INTEGER NOT NULL DEFAULT 0,
    data_gravada TEXT NOT NULL DEFAULT '',
    cod_bico TEXT NOT NULL DEFAULT '',
    hora_gravada TEXT NOT NULL DEFAULT '',
    gravado_em INTEGER,
    nova_sequencia INTEGER NOT NULL DEFAULT 0,
    sumido INTEGER NOT NULL DEFAULT 0,
    responsavel TEXT NOT NULL DEFAULT '',
    repete_de INTEGER NOT NULL DEFAULT 0,
    gravando INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX entradas_estado ON entradas (estado, numero);
CREATE INDEX entradas_resumo ON entradas (resumo);
CREATE INDEX entradas_lido ON entradas (lido_em);
)";

// The order here is the order of the indices LeEntrada reads, 0 to 27; resumo is left out. Adding
// a column means changing both places together.
const char* const kColunas =
    "numero, lido_em, layout, origem, bruto, id, bico, data, hora, litragem, valor_total, preco_unit, "
    "encerrante_final, cod_fid, estado, motivo, motivo_em, tentativas, sequencia, data_gravada, cod_bico, "
    "hora_gravada, gravado_em, nova_sequencia, sumido, responsavel, repete_de, gravando";

// A short fingerprint of the raw bytes: the index the repeat check looks up (the bytes decide).
qint64 Resumo(const QByteArray& bruto)
{
    // Takes the first 8 bytes of SHA-256 as a signed integer. Different raw bytes can share it, so
    // Acrescenta still compares the bytes themselves.
    const QByteArray h = QCryptographicHash::hash(bruto, QCryptographicHash::Sha256);
    return qFromBigEndian<qint64>(h.constData());
}

TEntradaDiario LeEntrada(const TComando& c)
{
    TEntradaDiario e;
    e.Numero = c.Inteiro(0);
    e.LidoEm = c.Momento(1);
    e.Layout = c.Texto(2);
    e.Origem = c.Texto(3);
    e.Bruto = c.Bytes(4);
    e.Campos.Id = qint32(c.Inteiro(5));
    e.Campos.Bico = c.Texto(6);
    e.Campos.Data = c.Texto(7);
    e.Campos.Hora = c.Texto(8);
    e.Campos.Litragem = c.Real(9);
    e.Campos.ValorTotal = c.Inteiro(10);
    e.Campos.PrecoUnit = c.Inteiro(11);
    e.Campos.EncerranteFinal = c.Real(12);
    e.Campos.CodFid = c.Texto(13);
    // A state name this code does not know reads as Retido. An empty data_gravada gives an invalid
    // QDate.
    e.Estado = EstadoDoNome(c.Texto(14)).value_or(TEstadoEntrada::Retido);
    e.Motivo = c.Texto(15);
    e.MotivoEm = c.Momento(16);
    e.Tentativas = int(c.Inteiro(17));
    e.Sequencia = c.Inteiro(18);
    e.DataGravada = QDate::fromString(c.Texto(19), Qt::ISODate);
    e.CodBico = c.Texto(20);
    e.HoraGravada = c.Texto(21);
    e.GravadoEm = c.Momento(22);
    e.NovaSequencia = c.Inteiro(23) != 0;
    e.Sumido = c.Inteiro(24) != 0;
    e.Responsavel = c.Texto(25);
    e.RepeteDe = c.Inteiro(26);
    e.Gravando = c.Inteiro(27) != 0;
    return e;
}

QList<TEntradaDiario> LeEntradas(TComando& c)
{
    QList<TEntradaDiario> lidas;
    while (c.Passo())
        lidas.append(LeEntrada(c));
    return lidas;
}

QByteArray Selecao(const char* resto)
{
    return QByteArray("SELECT ") + kColunas + " FROM entradas " + resto;
}

// The usual write failures get a short Portuguese phrase; any other errno gets the system's own
// text.
QString TextoErrno(int erro)
{
    switch (erro) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disco cheio");
    case EROFS:
        return QStringLiteral("o disco está montado somente para leitura");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão de gravação");
    case ENOENT:
        return QStringLiteral("a pasta não existe");
    default:
        return QString::fromLocal8Bit(std::strerror(erro));
    }
}

// Why `caminho` (or its folder) cannot be written, from the system itself; empty when it can.
QString MotivoSemGravacao(const QString& caminho)
{
    // The effective user's rights, as the open itself saw them.
    auto semGravacao = [](const QString& qual) {
        // AT_EACCESS tests with the effective user and group, as the open did. A missing path does
        // not count as unwritable, so a file not yet created falls through to the folder check.
        return ::faccessat(AT_FDCWD, QFile::encodeName(qual).constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
    };
    if (semGravacao(caminho))
        return TextoErrno(errno) + (errno == EROFS ? QString() : QStringLiteral(" no arquivo"));
    const QString pasta = QFileInfo(caminho).absolutePath();
    if (semGravacao(pasta))
        return TextoErrno(errno) + (errno == EROFS ? QString() : QStringLiteral(" na pasta ") + pasta);
    return {};
}

// A journal begun before entries could be claimed gets the column, empty; older programs, naming
// their columns, go on reading and writing it.
void AcrescentaGravando(sqlite3* banco)
{
    auto tem = [banco] {
        TComando c(banco, "SELECT count(*) FROM pragma_table_info('entradas') WHERE name = 'gravando'");
        c.Passo();
        return c.Inteiro(0) != 0;
    };
    if (tem())
        return;
    // The column is looked for again under the write lock, because another process may have added
    // it after the first look, and a second ALTER would fail on a duplicate column.
    Executa(banco, "BEGIN IMMEDIATE");
    try {
        if (!tem())
            Executa(banco, "ALTER TABLE entradas ADD COLUMN gravando INTEGER NOT NULL DEFAULT 0");
        Executa(banco, "COMMIT");
    } catch (...) {
        // The rollback's own result is ignored so that the error that got here is the one raised.
        sqlite3_exec(banco, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QString Carimbo(const QDateTime& quando)
{
    // Only second resolution, so two set-asides in the same second would collide; Afasta adds -2,
    // -3 and so on.
    return quando.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

QString NomeEstado(TEstadoEntrada estado)
{
    // These names are what the estado column holds, and the SQL of this file spells them
    // literally; changing one means changing both.
    switch (estado) {
    case TEstadoEntrada::Aguardando:
        return QStringLiteral("aguardando");
    case TEstadoEntrada::Gravado:
        return QStringLiteral("gravado");
    case TEstadoEntrada::Retido:
        return QStringLiteral("retido");
    case TEstadoEntrada::Descartado:
        return QStringLiteral("descartado");
    case TEstadoEntrada::Repetido:
        return QStringLiteral("repetido");
    }
    return {};
}

std::optional<TEstadoEntrada> EstadoDoNome(const QString& nome)
{
    // The inverse of NomeEstado, by trying every state; a name not listed gives nullopt.
    for (TEstadoEntrada e : {TEstadoEntrada::Aguardando, TEstadoEntrada::Gravado, TEstadoEntrada::Retido,
                             TEstadoEntrada::Descartado, TEstadoEntrada::Repetido})
        if (NomeEstado(e) == nome)
            return e;
    return std::nullopt;
}

QString TDiario::ArquivoDoPosto(const QString& pasta)
{
    // "/dados" gives "/dados/Diario.sqlite", "/dados/" gives the same, and "" gives the relative
    // "Diario.sqlite".
    return (pasta.isEmpty() || pasta.endsWith('/') ? pasta : pasta + '/') + QStringLiteral("Diario.sqlite");
}

QString TDiario::Mensagem(const QString& acao, int codigo) const
{
    // The last error of the system call under SQLite; 0 when there is no handle.
    const int sistema = FBanco ? sqlite3_system_errno(FBanco) : 0;
    QString motivo;
    // Looked at before the mask below, because this extended code's primary code is
    // SQLITE_CANTOPEN and would otherwise be reported as a permission problem.
    if (codigo == SQLITE_CANTOPEN_SYMLINK)
        return QStringLiteral("Não foi possível %1 o diário %2: no lugar do arquivo há um link, e o Linkor não os "
                              "segue na pasta do posto: apague-o")
            .arg(acao, FCaminho);
    switch (codigo & 0xff) {
    case SQLITE_FULL:
        motivo = QStringLiteral("disco cheio");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        // The system's own answer about write rights comes first, then the errno SQLite saw, then
        // SQLite's text for the code.
        motivo = MotivoSemGravacao(FCaminho);
        if (motivo.isEmpty())
            motivo = sistema ? TextoErrno(sistema) : QString::fromUtf8(sqlite3_errstr(codigo));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        motivo = QStringLiteral("o arquivo ficou ocupado por outro programa por mais de %1 segundos")
                     .arg(kEsperaMs / 1000);
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        motivo = QStringLiteral("o arquivo está danificado");
        break;
    case SQLITE_IOERR:
        // These four errnos read plainly; any other I/O error keeps the generic sentence with its
        // cause in parentheses.
        if (sistema == ENOSPC || sistema == EDQUOT || sistema == EROFS || sistema == EACCES)
            motivo = TextoErrno(sistema);
        else
            motivo = QStringLiteral("erro de leitura ou gravação no disco (%1)")
                         .arg(sistema ? TextoErrno(sistema) : QString::fromUtf8(sqlite3_errstr(codigo)));
        break;
    default:
        motivo = QString::fromUtf8(sqlite3_errstr(codigo));
    }
    return QStringLiteral("Não foi possível %1 o diário %2: %3").arg(acao, FCaminho, motivo);
}

TDiario::TDiario(const QString& caminho, TAberturaDiario abertura) : FCaminho(caminho)
{
    // Fecha runs on every failure here, because a constructor that throws never reaches the
    // destructor, and the open handle would stay behind.
    try {
        Abre();
    } catch (const EDanificado&) {
        Fecha();
        if (abertura == TAberturaDiario::SoAbre)
            throw EErroDiario(QStringLiteral("Não foi possível ler o diário %1: o arquivo está danificado").arg(FCaminho));
        // A damaged file is set aside and one fresh attempt is made. A second damaged result stops
        // there instead of moving files again.
        Afasta();
        try {
            Abre();
        } catch (const EDanificado&) {
            Fecha();
            throw EErroDiario(
                QStringLiteral("Não foi possível criar o diário %1: o arquivo novo também está danificado").arg(FCaminho));
        } catch (...) {
            Fecha();
            throw;
        }
    } catch (...) {
        Fecha();
        throw;
    }
}

TDiario::~TDiario()
{
    Fecha();
}

void TDiario::Fecha()
{
    if (FBanco)
        sqlite3_close_v2(FBanco);
    FBanco = nullptr;
}

void TDiario::Abre()
{
    try {
        // NOFOLLOW refuses a symbolic link at the path, which then reaches Mensagem as
        // SQLITE_CANTOPEN_SYMLINK.
        const int r = sqlite3_open_v2(QFile::encodeName(FCaminho).constData(), &FBanco,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (r != SQLITE_OK)
            Falha(FBanco, r);
        // Extended codes are what let Mensagem tell the link case apart.
        sqlite3_extended_result_codes(FBanco, 1);
        // Matches the seconds Mensagem quotes for SQLITE_BUSY and SQLITE_LOCKED.
        sqlite3_busy_timeout(FBanco, kEsperaMs);
        // Until the file is known to be a journal, closing must not fold its -wal into it.
        sqlite3_db_config(FBanco, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        {
            // Anything that does not even begin as a SQLite file is set aside before SQLite
            // touches it or its -wal.
            QFile arquivo(FCaminho);
            // A file that is missing, unreadable or empty passes here; only a non-empty file
            // without the 16-byte SQLite header is damaged.
            if (arquivo.open(QIODevice::ReadOnly) && arquivo.size() > 0
                && arquivo.read(16) != QByteArray("SQLite format 3", 16))
                throw EDanificado{};
        }
        // A handle SQLite opened read-only is reported as SQLITE_READONLY, so the message explains
        // why through MotivoSemGravacao.
        if (sqlite3_db_readonly(FBanco, "main") == 1)
            throw EFalhaSqlite{SQLITE_READONLY, 0, {}};
        auto versao = [&] {
            TComando v(FBanco, "PRAGMA user_version");
            v.Passo();
            return v.Inteiro(0);
        };
        auto tabelas = [&](const char* sql) {
            TComando t(FBanco, sql);
            t.Passo();
            return t.Inteiro(0);
        };
        // Nothing is written before the file is known to be ours (or empty).
        const qint64 lida = versao();
        // A newer layout is refused without writing anything. It is not treated as damage, so the
        // file is never set aside.
        if (lida > kVersaoEsquema)
            throw EErroDiario(
                QStringLiteral("Não foi possível abrir o diário %1: ele foi criado por uma versão mais nova do Linkor")
                    .arg(FCaminho));
        // Version 0 with any table in it belongs to another program and is set aside. An empty
        // file gets the layout below.
        if (lida == 0) {
            if (tabelas("SELECT count(*) FROM sqlite_master") != 0) // another program's database
                throw EDanificado{};
        } else {
            // A file cut short or overwritten in the middle opens fine and fails later: look at
            // every page now, while it can still be set aside whole.
            TComando verifica(FBanco, "PRAGMA quick_check");
            // quick_check returns the single row "ok" when it finds nothing wrong.
            if (!verifica.Passo() || verifica.Texto(0) != QLatin1String("ok"))
                throw EDanificado{};
            if (tabelas("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='entradas'") != 1)
                throw EDanificado{};
        }
        {
            TComando modo(FBanco, "PRAGMA journal_mode=WAL");
            if (!modo.Passo() || modo.Texto(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                throw EFalhaSqlite{SQLITE_READONLY, 0, {}};
        }
        Executa(FBanco, "PRAGMA synchronous=FULL");
        // The layout is created under an immediate write lock, and the version is read again
        // inside it.
        if (lida == 0) {
            Executa(FBanco, "BEGIN IMMEDIATE");
            try {
                // Another process may have made it meanwhile.
                if (versao() == 0) {
                    if (tabelas("SELECT count(*) FROM sqlite_master") != 0)
                        throw EDanificado{};
                    Executa(FBanco, kEsquema);
                    Executa(FBanco, ("PRAGMA user_version=" + std::to_string(kVersaoEsquema)).c_str());
                }
                Executa(FBanco, "COMMIT");
            } catch (...) {
                sqlite3_exec(FBanco, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        AcrescentaGravando(FBanco);
        // Only now that the file is known to be a journal may closing fold its -wal back into it.
        sqlite3_db_config(FBanco, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    } catch (const EFalhaSqlite& e) {
        // Only SQLite failures are turned into a message here. EDanificado and EErroDiario go
        // through as they are, for the constructor to handle.
        throw EErroDiario(Mensagem(QStringLiteral("abrir"), e.Codigo));
    }
}

void TDiario::Afasta()
{
    const QDateTime agora = QDateTime::currentDateTime();
    QString destino = FCaminho + QStringLiteral(".danificado-") + Carimbo(agora);
    // For example, when "Diario.sqlite.danificado-20240101-120000" or its -wal exists, the name
    // becomes "...-120000-2", then "-3", and so on.
    for (int n = 2; QFileInfo::exists(destino) || QFileInfo::exists(destino + "-wal"); ++n)
        destino = FCaminho + QStringLiteral(".danificado-") + Carimbo(agora) + '-' + QString::number(n);
    // The -wal and -shm keep their suffix, so the three still open together for a closer look.
    for (const QString& sufixo : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        const QByteArray de = QFile::encodeName(FCaminho + sufixo);
        if (::access(de.constData(), F_OK) != 0)
            continue;
        if (std::rename(de.constData(), QFile::encodeName(destino + sufixo).constData()) != 0)
            throw EErroDiario(QStringLiteral("O diário %1 está danificado e não foi possível afastá-lo: %2")
                                  .arg(FCaminho + sufixo, TextoErrno(errno)));
    }
    // Remembers where the damaged file went.
    FAfastado = destino;
}

TEntradaDiario TDiario::Acrescenta(const QByteArray& bruto, const QString& layout, const TCamposDiario& campos,
                                   const QString& origem, const QDateTime& lidoEm)
{
    TEntradaDiario e;
    // Rebuilt from its milliseconds as local time.
    e.LidoEm = QDateTime::fromMSecsSinceEpoch(lidoEm.toMSecsSinceEpoch());
    e.Layout = layout;
    e.Origem = origem;
    e.Bruto = bruto;
    e.Campos = campos;
    const qint64 resumo = Resumo(bruto);
    Transacao([&] {
        // A repeat means the same fingerprint, read within the last kDiasGuardados days, and not
        // itself a repeat. Among the matches whose bytes are equal, the lowest number is the
        // original the new entry points to.
        TComando igual(FBanco, "SELECT numero, bruto FROM entradas WHERE resumo = ? AND estado <> 'repetido' "
                               "AND lido_em >= ? ORDER BY numero");
        igual.Liga(1, resumo).Liga(2, lidoEm.addDays(-kDiasGuardados));
        while (igual.Passo())
            if (igual.Bytes(1) == bruto) {
                e.Estado = TEstadoEntrada::Repetido;
                e.RepeteDe = igual.Inteiro(0);
                break;
            }
        // Plausibility is checked only for new readings; a repeat keeps pointing at its original.
        // A held entry records its reason and the moment it was read.
        if (e.Estado != TEstadoEntrada::Repetido) {
            e.Motivo = MotivoCamposImpossiveis(campos);
            if (!e.Motivo.isEmpty()) {
                e.Estado = TEstadoEntrada::Retido;
                e.MotivoEm = e.LidoEm;
            }
        }
        TComando inclui(FBanco, "INSERT INTO entradas (lido_em, layout, origem, bruto, resumo, id, bico, data, hora, "
                                "litragem, valor_total, preco_unit, encerrante_final, cod_fid, estado, repete_de, "
                                "motivo, motivo_em) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        inclui.Liga(1, lidoEm).Liga(2, layout).Liga(3, origem).Liga(4, bruto).Liga(5, resumo);
        inclui.Liga(6, qint64(campos.Id)).Liga(7, campos.Bico).Liga(8, campos.Data).Liga(9, campos.Hora);
        inclui.Liga(10, campos.Litragem).Liga(11, campos.ValorTotal).Liga(12, campos.PrecoUnit);
        inclui.Liga(13, campos.EncerranteFinal).Liga(14, campos.CodFid).Liga(15, NomeEstado(e.Estado));
        inclui.Liga(16, e.RepeteDe).Liga(17, e.Motivo).Liga(18, e.MotivoEm);
        inclui.Executa();
        // Read inside the same transaction, right after the insert, so it is this row's number.
        e.Numero = sqlite3_last_insert_rowid(FBanco);
    });
    return e;
}

QList<TEntradaDiario> TDiario::Aguardando(int limite)
{
    return Protege(QStringLiteral("ler"), [&] {
        // Oldest first, at most limite entries.
        TComando c(FBanco, Selecao("WHERE estado = 'aguardando' ORDER BY numero LIMIT ?"));
        c.Liga(1, qint64(limite));
        return LeEntradas(c);
    });
}

QList<TEntradaDiario> TDiario::Retidos(int limite)
{
    return Protege(QStringLiteral("ler"), [&] {
        TComando c(FBanco, Selecao("WHERE estado = 'retido' ORDER BY numero LIMIT ?"));
        c.Liga(1, qint64(limite));
        return LeEntradas(c);
    });
}

qint64 TDiario::ContaAguardando()
{
    return Protege(QStringLiteral("ler"), [&] {
        TComando c(FBanco, "SELECT count(*) FROM entradas WHERE estado = 'aguardando'");
        c.Passo();
        return c.Inteiro(0);
    });
}

qint64 TDiario::ContaRetidos()
{
    return Protege(QStringLiteral("ler"), [&] {
        TComando c(FBanco, "SELECT count(*) FROM entradas WHERE estado = 'retido'");
        c.Passo();
        return c.Inteiro(0);
    });
}

std::optional<TEntradaDiario> TDiario::Entrada(qint64 numero)
{
    return Protege(QStringLiteral("ler"), [&]() -> std::optional<TEntradaDiario> {
        TComando c(FBanco, Selecao("WHERE numero = ?"));
        c.Liga(1, numero);
        if (!c.Passo())
            return std::nullopt;
        return LeEntrada(c);
    });
}

QList<TEntradaDiario> TDiario::Lista(TFiltroDiario filtro, const QDate& dia)
{
    QByteArray onde;
    switch (filtro) {
    case TFiltroDiario::Todos:
        onde = "1";
        break;
    case TFiltroDiario::Aguardando:
        onde = "estado = 'aguardando'";
        break;
    case TFiltroDiario::Retidos:
        onde = "estado = 'retido'";
        break;
    case TFiltroDiario::Descartados:
        onde = "estado = 'descartado'";
        break;
    case TFiltroDiario::Sumidos:
        onde = "estado = 'gravado' AND sumido <> 0";
        break;
    }
    return Protege(QStringLiteral("ler"), [&] {
        TComando c(FBanco, Selecao("WHERE " + onde + " AND lido_em >= ? AND lido_em < ? ORDER BY numero"));
        // For a valid day the range runs from its start up to the start of the next day,
        // exclusive. An invalid day binds the whole range of qint64, so every entry matches.
        if (dia.isValid())
            c.Liga(1, dia.startOfDay()).Liga(2, dia.addDays(1).startOfDay());
        else
            c.Liga(1, std::numeric_limits<qint64>::min()).Liga(2, std::numeric_limits<qint64>::max());
        return LeEntradas(c);
    });
}

QList<TEntradaDiario> TDiario::GravadosDesde(const QDateTime& desde)
{
    return Protege(QStringLiteral("ler"), [&] {
        // Written entries not marked missing, read from desde on, oldest first.
        TComando c(FBanco, Selecao("WHERE estado = 'gravado' AND sumido = 0 AND lido_em >= ? ORDER BY numero"));
        c.Liga(1, desde);
        return LeEntradas(c);
    });
}

int TDiario::Poda(const QDateTime& antesDe)
{
    return Transacao([&] {
        // Only repeats and written entries that are not missing are deleted. Waiting, held and
        // discarded entries, and missing ones, stay however old they are.
        TComando c(FBanco, "DELETE FROM entradas WHERE lido_em < ? AND (estado = 'repetido' "
                           "OR (estado = 'gravado' AND sumido = 0))");
        c.Liga(1, antesDe);
        c.Executa();
        // The rows removed by this DELETE.
        return sqlite3_changes(FBanco);
    });
}
