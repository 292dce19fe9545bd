#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A stand-in for the desktop's opener (xdg-open) first on PATH while it lives:
// a shell script that runs `body` (say "exit 4", or "exec sleep 5" for a handler
// that keeps running). PATH is restored when it goes.
class FakeDesktopOpener
{
public:
    explicit FakeDesktopOpener(const QByteArray &body) : m_path(qgetenv("PATH"))
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the stand-in opener");
        script.write("#!/bin/sh\n" + body + '\n');
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_path);
    }
    ~FakeDesktopOpener() { qputenv("PATH", m_path); }
    FakeDesktopOpener(const FakeDesktopOpener &) = delete;
    FakeDesktopOpener &operator=(const FakeDesktopOpener &) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};
