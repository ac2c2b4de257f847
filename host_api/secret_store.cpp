#include "host_api/secret_store.h"

SecretStore::~SecretStore() = default;
