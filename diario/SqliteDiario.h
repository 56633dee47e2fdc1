#pragma once
// Inside the journal only: SQLite statements, its failures, and the transaction every change runs in.
#include "Diario.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace DiarioSqlite {

// A failure of SQLite inside the library, turned into EErroDiario at the public edge with the
// file's name and the action that failed.
struct EFalhaSqlite {
    int Codigo;
    int Sistema; // errno, when the system said why
    QString Texto;
};

// A file that is not a readable journal (garbage, cut short, another program's database).
struct EDanificado {};

inline bool Danificado(int codigo)
{
    const int primario = codigo & 0xff;
    return primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB;
}

[[noreturn]] inline void Falha(sqlite3* banco, int codigo)
{
    if (Danificado(codigo))
        throw EDanificado{};
    if (banco && (sqlite3_extended_errcode(banco) & 0xff) == (codigo & 0xff))
        codigo = sqlite3_extended_errcode(banco);
    throw EFalhaSqlite{codigo, banco ? sqlite3_system_errno(banco) : 0, QString::fromUtf8(sqlite3_errmsg(banco))};
}

class TComando {
    static constexpr const char* kNaN = "NaN";

public:
    TComando(sqlite3* banco, const char* sql) : FBanco(banco)
    {
        const int r = sqlite3_prepare_v2(banco, sql, -1, &FComando, nullptr);
        if (r != SQLITE_OK)
            Falha(banco, r);
    }
    ~TComando() { sqlite3_finalize(FComando); }
    TComando(const TComando&) = delete;
    TComando& operator=(const TComando&) = delete;

    TComando& Liga(int i, qint64 valor)
    {
        Confere(sqlite3_bind_int64(FComando, i, valor));
        return *this;
    }
    // SQLite keeps no NaN (it would bind NULL): kept as its text, read back as NaN, never as 0.
    TComando& Liga(int i, double valor)
    {
        Confere(std::isnan(valor) ? sqlite3_bind_text(FComando, i, kNaN, -1, SQLITE_STATIC)
                                  : sqlite3_bind_double(FComando, i, valor));
        return *this;
    }
    TComando& Liga(int i, const QString& valor)
    {
        const QByteArray utf8 = valor.toUtf8();
        Confere(sqlite3_bind_text(FComando, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TComando& Liga(int i, const QByteArray& valor)
    {
        Confere(sqlite3_bind_blob(FComando, i, valor.constData(), int(valor.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TComando& Liga(int i, const QDateTime& valor)
    {
        Confere(valor.isValid() ? sqlite3_bind_int64(FComando, i, valor.toMSecsSinceEpoch())
                                : sqlite3_bind_null(FComando, i));
        return *this;
    }
    // true while it gives rows.
    bool Passo()
    {
        const int r = sqlite3_step(FComando);
        if (r == SQLITE_ROW)
            return true;
        if (r == SQLITE_DONE)
            return false;
        Falha(FBanco, r);
    }
    void Executa()
    {
        while (Passo()) {
        }
    }

    int Parametros() const { return sqlite3_bind_parameter_count(FComando); }

    qint64 Inteiro(int c) const { return sqlite3_column_int64(FComando, c); }
    double Real(int c) const
    {
        if (sqlite3_column_type(FComando, c) == SQLITE_TEXT
            && std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(FComando, c)), kNaN) == 0)
            return std::numeric_limits<double>::quiet_NaN();
        return sqlite3_column_double(FComando, c);
    }
    QString Texto(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FComando, c)),
                                 sqlite3_column_bytes(FComando, c));
    }
    QByteArray Bytes(int c) const
    {
        const void* dados = sqlite3_column_blob(FComando, c);
        return QByteArray(static_cast<const char*>(dados), sqlite3_column_bytes(FComando, c));
    }
    QDateTime Momento(int c) const
    {
        if (sqlite3_column_type(FComando, c) == SQLITE_NULL)
            return {};
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(FComando, c));
    }

private:
    void Confere(int r)
    {
        if (r != SQLITE_OK)
            Falha(FBanco, r);
    }
    sqlite3* FBanco;
    sqlite3_stmt* FComando = nullptr;
};

inline void Executa(sqlite3* banco, const char* sql)
{
    const int r = sqlite3_exec(banco, sql, nullptr, nullptr, nullptr);
    if (r != SQLITE_OK)
        Falha(banco, r);
}


} // namespace DiarioSqlite

template <typename F> auto TDiario::Protege(const QString& acao, F&& f)
{
    try {
        return f();
    } catch (const DiarioSqlite::EFalhaSqlite& e) {
        throw EErroDiario(Mensagem(acao, e.Codigo));
    } catch (const DiarioSqlite::EDanificado&) {
        throw EErroDiario(Mensagem(acao, SQLITE_CORRUPT));
    }
}

// One write transaction, taken at once (no upgrade from a read lock that could deadlock with the
// other holder) and committed before it returns; rolled back whole on any failure.
template <typename F> auto TDiario::Transacao(F&& f)
{
    return Protege(QStringLiteral("gravar"), [&] {
        DiarioSqlite::Executa(FBanco, "BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                DiarioSqlite::Executa(FBanco, "COMMIT");
            } else {
                auto resultado = f();
                DiarioSqlite::Executa(FBanco, "COMMIT");
                return resultado;
            }
        } catch (...) {
            sqlite3_exec(FBanco, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

