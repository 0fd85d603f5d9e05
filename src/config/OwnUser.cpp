/*
 * Hands out the one process-wide user record, made on the first call.
 */
#include "config/OwnUser.h"

namespace kel {

TOwnUser& OwnUser() {
    static TOwnUser user;
    return user;
}

} // namespace kel
