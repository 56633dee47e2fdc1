#include "Ini.h"

#include "ArquivoSeguro.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>

namespace {
QString Chave(const QString& secao, const QString& chave)
{
    return secao.trimmed().toLower() + '\n' + chave.trimmed().toLower();
}

// Station files are written in the Windows code page; UTF-8 is taken when the bytes are valid UTF-8.
QString DecodificaTexto(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (!utf8.hasError())
        return texto;
    QStringDecoder latin(QStringConverter::Latin1);
    return latin.decode(bytes);
}
} // namespace

TArquivoIni::TArquivoIni(const QString& caminho)
{
    try {
        Interpreta(LeArquivoSeguro(caminho, TDonoArquivo::RootOuProprio));
    } catch (const EArquivoRecusado& e) {
        if (e.Recusa() != TRecusaArquivo::Sistema || e.Erro() != ENOENT)
            throw;
    }
}

TArquivoIni TArquivoIni::CriaDeConteudo(const QByteArray& conteudo)
{
    TArquivoIni ini;
    ini.Interpreta(conteudo);
    return ini;
}

void TArquivoIni::Interpreta(const QByteArray& conteudo)
{
    const QString texto = DecodificaTexto(conteudo);
    QString secao;
    for (QString linha : texto.split('\n')) {
        linha = linha.trimmed();
        if (linha.isEmpty() || linha.startsWith(';'))
            continue;
        if (linha.startsWith('[')) {
            const int fim = linha.indexOf(']');
            secao = fim > 0 ? linha.mid(1, fim - 1) : linha.mid(1);
            continue;
        }
        const int igual = linha.indexOf('=');
        if (igual <= 0)
            continue;
        const QString chave = Chave(secao, linha.left(igual));
        if (!FValores.contains(chave)) // the first occurrence wins, as on Windows
            FValores.insert(chave, linha.mid(igual + 1).trimmed());
    }
}

QString TArquivoIni::LeTexto(const QString& secao, const QString& chave, const QString& padrao) const
{
    return FValores.value(Chave(secao, chave), padrao);
}

QString LocalizaArquivo(const QString& pasta, const QString& nome)
{
    // Every kind of entry counts: a pipe or a link under the name is refused when opened, never
    // passed over for a file of another spelling or for no file at all.
    QDir dir(pasta);
    QStringList achados;
    for (const QString& candidato : dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                  QDir::Name))
        if (candidato.compare(nome, Qt::CaseInsensitive) == 0)
            achados << dir.filePath(candidato);
    // A folder that cannot be listed may still let its files be opened by name.
    struct stat dados {};
    if (achados.isEmpty() && ::lstat(QFile::encodeName(dir.filePath(nome)).constData(), &dados) == 0)
        achados << dir.filePath(nome);
    // Which one the technician wrote cannot be told, and the wrong one would send every fueling
    // to another database.
    achados.sort();
    if (achados.size() > 1)
        throw EErro(QStringLiteral("Há mais de um arquivo %1 na pasta do posto (%2): apague o que não é do técnico e "
                                   "inicie o Linkor novamente.")
                        .arg(nome, achados.join(QStringLiteral(", "))));
    return achados.value(0);
}
