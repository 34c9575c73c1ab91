// SHA-256 through Windows' CNG (bcrypt.dll), the system's own implementation.
// The algorithm provider is opened for each digest: the pseudo-handle that
// newer headers offer is missing from the cross toolchain's.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "sha256.hpp"

namespace salvane::platform {

namespace {

// Builds the error text as the failed call's name and its NTSTATUS in eight hex digits, e.g. a
// status of 5 prints as "(0x00000005)". This text is what sha256 and Sha256::finish return on
// failure.
std::string failure(const char* call, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return std::string(call) + " a échoué (" + code + ")";
}

// Owns an algorithm provider handle and closes it when it goes out of scope, so every early return
// below releases what was opened. The handle stays null if opening failed, and nothing is closed
// then.
struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Provider() {
        if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
};

// Owns a hash object the same way. Members and locals are destroyed in reverse order, so in sha256
// and in State the hash is destroyed before the provider it was created from.
struct Hash {
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~Hash() {
        if (handle) BCryptDestroyHash(handle);
    }
};

}  // namespace

// Runs the whole digest in one call: open a provider, create a hash on it, feed the bytes, finish.
// Each step's failure returns its text at once, and the two guards release whatever was already
// opened.
std::expected<Sha256Digest, std::string> sha256(std::string_view bytes) {
    Provider provider;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_SHA256_ALGORITHM,
                                                  nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure("BCryptOpenAlgorithmProvider", status));
    Hash hash;
    // A null object buffer with zero length has CNG allocate the hash object's memory itself. The
    // null secret makes it a plain hash rather than an HMAC.
    status = BCryptCreateHash(provider.handle, &hash.handle, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure("BCryptCreateHash", status));
    // BCryptHashData takes at most 4 GiB at a time.
    while (!bytes.empty()) {
        // Each pass feeds at most ULONG's maximum (4 294 967 295 bytes), so a 5 GiB input takes
        // two calls. An empty input skips the loop and yields the digest of no bytes.
        const ULONG chunk = static_cast<ULONG>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        status = BCryptHashData(hash.handle,
                                reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0);
        if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure("BCryptHashData", status));
        bytes.remove_prefix(chunk);
    }
    Sha256Digest digest{};
    // The buffer is exactly the 32 bytes of a SHA-256 digest, the size BCryptFinishHash requires
    // for this algorithm.
    status = BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure("BCryptFinishHash", status));
    return digest;
}

// The state behind the piecewise digest. An empty `failed` means the hash is usable; otherwise it
// holds the first failure's text, and every later call only reports it.
struct Sha256::State {
    Provider provider;
    Hash hash;
    std::string failed;  // the first failure's text

    // Failures here are recorded rather than thrown, so construction always succeeds, and the
    // first finish returns the recorded text.
    State() {
        NTSTATUS status =
            BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (!BCRYPT_SUCCESS(status)) {
            failed = failure("BCryptOpenAlgorithmProvider", status);
            return;
        }
        status = BCryptCreateHash(provider.handle, &hash.handle, nullptr, 0, nullptr, 0, 0);
        if (!BCRYPT_SUCCESS(status)) failed = failure("BCryptCreateHash", status);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    // Stops as soon as a failure is recorded, so later pieces never reach a broken hash, and the
    // first failure's text is the one kept.
    while (state_->failed.empty() && !bytes.empty()) {
        const ULONG chunk = static_cast<ULONG>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        const NTSTATUS status =
            BCryptHashData(state_->hash.handle,
                           reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0);
        if (!BCRYPT_SUCCESS(status)) state_->failed = failure("BCryptHashData", status);
        bytes.remove_prefix(chunk);
    }
}

std::expected<Sha256Digest, std::string> Sha256::finish() {
    if (!state_->failed.empty()) return std::unexpected(state_->failed);
    Sha256Digest digest{};
    const NTSTATUS status =
        BCryptFinishHash(state_->hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0);
    // A finished CNG hash takes no more data, so success also fills `failed`. A second finish then
    // returns the "already read" text instead of calling CNG again.
    state_->failed = BCRYPT_SUCCESS(status) ? "BCryptFinishHash : empreinte déjà lue"
                                            : failure("BCryptFinishHash", status);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(state_->failed);
    return digest;
}

}  // namespace salvane::platform
