#pragma once

#include <QLibrary>
#include <QString>

namespace tunewick {

// A C library loaded by name at its first use, so that starting the program maps none of it,
// and never unloaded: its threads may outlive whoever used it last.
class LibraryLoader {
public:
    // libFILE.so.VERSION; shownName is the library as the user reads it, package the Debian
    // package that provides it.
    LibraryLoader(const char* file, int version, const char* shownName, const char* package);

    // Looks up one function; the first one missing becomes the error.
    template <typename Function>
    void resolve(Function*& function, const char* symbol)
    {
        function = m_error.isEmpty() ? reinterpret_cast<Function*>(m_library.resolve(symbol)) : nullptr;
        if (!function && m_error.isEmpty())
            m_error = QStringLiteral("%1 lacks %2").arg(m_shownName, QLatin1String(symbol));
    }

    // Why the library or one of its functions could not be had; empty when all went well.
    const QString& error() const { return m_error; }

private:
    QLibrary m_library;
    QString m_shownName;
    QString m_error;
};

// Fills a table of a library's functions: a struct of function pointers, an error member, and
// a static resolveAll(LibraryLoader&, Table&). On any failure every function is null and
// error says why.
template <typename Table>
Table loadLibrary(const char* file, int version, const char* shownName, const char* package)
{
    LibraryLoader loader(file, version, shownName, package);
    Table table;
    Table::resolveAll(loader, table);
    if (!loader.error().isEmpty())
        return Table{.error = loader.error()};
    return table;
}

} // namespace tunewick

// For a table's members and its resolveAll, from the list of the functions it calls:
//   #define FUNCTIONS(X) X(first) X(second)
//   struct Table { FUNCTIONS(TUNEWICK_LIBRARY_DECLARE) QString error;
//                  static void resolveAll(LibraryLoader& loader, Table& table) { FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE) }
//                  };
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declaration of the name, which cannot be parenthesised
#define TUNEWICK_LIBRARY_DECLARE(name) decltype(&::name) name = nullptr;
#define TUNEWICK_LIBRARY_RESOLVE(name) loader.resolve(table.name, #name);
