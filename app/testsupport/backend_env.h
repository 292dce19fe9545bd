#pragma once

#include <QString>

// Addresses and keys of the local backend that scripts/test.sh started.
// Every test that talks to the backend reads them from here.
struct BackendEnv
{
    QString url;          // SUPABASE_URL
    QString anonKey;      // SUPABASE_ANON_KEY
    QString serviceKey;   // SUPABASE_SERVICE_KEY
    QString confirmUrl;   // SUPABASE_CONFIRM_URL: a gateway with e-mail confirmation on
    QString importUrl;    // IMPORT_URL
    QString importToken;  // IMPORT_TOKEN
    QString databaseUrl;  // DATABASE_URL: superuser connection string
    QString outboxDir;    // OUTBOX_DIR

    static BackendEnv fromEnvironment();
    bool isComplete() const { return !url.isEmpty() && !anonKey.isEmpty(); }
};
