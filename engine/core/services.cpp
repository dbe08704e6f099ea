/*
 * Holds the current service registry, which starts as a module-level one. ScopedServices swaps in
 * another registry and restores the previous one when destroyed, so scopes must end in reverse
 * order. It also formats and hands over the single pending script error.
 */
#include "core/services.h"

#include <cstdio>

namespace kav {
namespace {
ServiceRegistry g_module;
ServiceRegistry* g_current = &g_module;
}  // namespace

ServiceRegistry& Services() { return *g_current; }

ScopedServices::ScopedServices(ServiceRegistry& registry) : previous_(g_current) { g_current = &registry; }
ScopedServices::~ScopedServices() { g_current = previous_; }

void SetPendingError(const char* source, unsigned line, const std::string& message) {
    char head[512];
    // For example, ("a.py", 12, "boom") gives "KAVORIN: a.py(12): boom". The header is cut to 511
    // characters, and a null source prints as empty.
    std::snprintf(head, sizeof head, "KAVORIN: %s(%u): ", source ? source : "", line);
    // A new error replaces any earlier one that was not yet taken.
    Services().pendingError = head + message;
}

std::string TakePendingError() {
    std::string out;
    // Swapping leaves the pending error empty.
    out.swap(Services().pendingError);
    return out;
}

}  // namespace kav
