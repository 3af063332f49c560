#pragma once
// Points $XDG_CONFIG_HOME at a folder inside a fresh temporary folder for as long
// as it lives, and puts the previous value (or its absence) back afterwards, so
// that no test reads or writes the real per-user settings.

#include "tests/support/c_tempdir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdlib>

class c_config_home {
public:
    explicit c_config_home(const std::string& rel = "config")
        : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")),
          home_(QString::fromStdString(tmp / rel))
    {
        qputenv("XDG_CONFIG_HOME", home_.toUtf8());
    }
    ~c_config_home()
    {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    c_config_home(const c_config_home&) = delete;
    c_config_home& operator=(const c_config_home&) = delete;

    // The settings file of the program's own store.
    QString m_store() const { return home_ + QStringLiteral("/Quelvork/Dravimo.conf"); }

    static QByteArray f_read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines of one key of the stored file, without its header line.
    QStringList m_stored_key(const QString& path) const
    {
        QStringList lines = QString::fromUtf8(f_read(m_store())).split(u'\n');
        qsizetype at = lines.indexOf(u'[' + path + u']');
        QStringList out;
        for (qsizetype i = at + 1; at >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
            out << lines[i];
        return out;
    }
    // Writes a hand-made file, creating its folder.
    void m_write_store(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(m_store()).absolutePath());
        QFile f(m_store());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }

    c_tempdir tmp; // declared first: the folders below live in it

private:
    bool had_;
    QByteArray old_;
    QString home_;
};

