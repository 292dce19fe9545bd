#include "app.h"
namespace lb {
void register_storage(httplib::Server &, App &) {}
}
