/*
 * Defines the virtual destructor through which implementations are deleted via the interface.
 */
#include "engine/storage/credential_store.h"

namespace engine {

CredentialStore::~CredentialStore() = default;

}  // namespace engine
