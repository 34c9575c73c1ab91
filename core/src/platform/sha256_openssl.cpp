// SHA-256 through OpenSSL's libcrypto, the Linux build's implementation.
#include <openssl/evp.h>

#include "sha256.hpp"

namespace salvane::platform {

// EVP_Digest returns 1 on success. The length check also requires that exactly the 32 digest bytes
// were written.
std::expected<Sha256Digest, std::string> sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size()) {
        return std::unexpected(std::string("EVP_Digest a échoué"));
    }
    return digest;
}

struct Sha256::State {
    // Members initialise in declaration order, so `failed` below sees the context already made. A
    // null context or a failed init sets it true, and update then does nothing until finish
    // reports the error.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool failed = context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
    // EVP_MD_CTX_free accepts null, so a failed allocation needs no check here.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (!state_->failed)
        state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
}

std::expected<Sha256Digest, std::string> Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (state_->failed || EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
        length != digest.size()) {
        state_->failed = true;
        return std::unexpected(std::string("EVP_Digest a échoué"));
    }
    // Marks the context spent after a success, so a second finish returns the error rather than
    // finalising the same context twice.
    state_->failed = true;  // spent
    return digest;
}

}  // namespace salvane::platform
