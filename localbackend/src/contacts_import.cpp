#include "app.h"
namespace lb {
void register_import(httplib::Server &, App &) {}
}
