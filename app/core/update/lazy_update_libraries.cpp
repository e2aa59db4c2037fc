// ZIP extraction (libzip) and the package signature check (OpenSSL's libcrypto) run only when an
// update is installed. Linked directly, both libraries, and libzip's compression libraries, would
// be mapped and relocated at every start; each function used here is instead a stub that opens its
// library on the first call (engine/core/lazy_stubs.inc).
//
// Every libzip and libcrypto function the application calls (read off the linked library with nm):
// one missing here is found in its library at link time again, which then loads at start.
#define QUENLO_LAZY_LIBRARIES(X) \
    X(zip, "libzip.so.4") \
    X(crypto, "libcrypto.so.3")

#define QUENLO_LAZY_SYMBOLS(X) \
    X(zip, zip_discard) \
    X(zip, zip_error_fini) \
    X(zip, zip_error_init) \
    X(zip, zip_error_strerror) \
    X(zip, zip_fclose) \
    X(zip, zip_file_get_external_attributes) \
    X(zip, zip_fopen_index) \
    X(zip, zip_fread) \
    X(zip, zip_get_name) \
    X(zip, zip_get_num_entries) \
    X(zip, zip_open_from_source) \
    X(zip, zip_source_buffer_create) \
    X(zip, zip_source_free) \
    X(crypto, EVP_DigestVerify) \
    X(crypto, EVP_DigestVerifyInit) \
    X(crypto, EVP_MD_CTX_free) \
    X(crypto, EVP_MD_CTX_new) \
    X(crypto, EVP_PKEY_free) \
    X(crypto, EVP_PKEY_new_raw_public_key)

#define QUENLO_LAZY_LOG_TAG "[Update]"
#include "engine/core/lazy_stubs.inc"
