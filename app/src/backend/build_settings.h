#pragma once

#include <QString>

// The addresses and keys the build was configured with (CMake cache variables
// VORLUNE_*, see app/CMakeLists.txt). Each can be overridden at run time by the
// environment variable of the same name without the prefix, so tests and
// scripts/run.sh can point a built app at any backend.
struct BuildSettings
{
    QString supabaseUrl;    // SUPABASE_URL: the backend's base address
    QString supabaseAnonKey;  // SUPABASE_ANON_KEY: the project's public key
    QString importUrl;      // IMPORT_URL: host of the contact-import endpoint
    QString importToken;    // IMPORT_TOKEN: its bearer token
    QString websiteUrl;     // WEBSITE_URL: the product's web site
    QString webappUrl;      // WEBAPP_URL: the web application ("/password" page)
    QString downloadUrl;    // DOWNLOAD_URL: the installer download address
    QString supportEmail;   // SUPPORT_EMAIL
    QString photoUrl;       // PHOTO_URL: the sign-in screens' photograph

    // Read once (compiled defaults, then the environment) and kept for the run.
    static const BuildSettings &get();
    // The same reading, uncached (tests).
    static BuildSettings read();
};
