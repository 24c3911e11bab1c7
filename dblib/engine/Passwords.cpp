/*
 * Hashes and checks passwords with libsodium, and spares a repeated login the slow check.
 * LoginCache::Verify compares the password's fingerprint with the one kept for the user, and runs
 * VerifyPassword only on a miss. The hashing functions and the fingerprint key go through
 * NeedSodium first.
 */
#include "dblib/engine/Passwords.h"

#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Status.h"

#include <sodium.h>

namespace dblib {

namespace {

void NeedSodium() {
  // The static runs the initialisation once, even with several threads; sodium_init answers 1 when
  // it was already done, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready)
    throw SqlError(kGeneralError, "the password library could not be initialised");
}

const unsigned char* FingerprintKey() {
  static unsigned char key[crypto_generichash_KEYBYTES];
  static std::once_flag once;
  // Concurrent first callers wait here, so no digest is made with a half-filled key.
  std::call_once(once, [] {
    NeedSodium();
    randombytes_buf(key, sizeof key);
  });
  return key;
}

} // namespace

// Argon2id with 19 MiB and two passes: every login costs one verification of this size, so it
// bounds what a connecting process needs at its peak. The hash string carries its parameters,
// so hashes made with others still verify.
constexpr unsigned long long kHashPasses = 2;
constexpr size_t kHashMemory = 19 * 1024 * 1024;

std::string HashPassword(const std::string& password) {
  NeedSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kHashPasses, kHashMemory,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw SqlError(kOutOfMemory, "hashing a password");
  return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  NeedSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string SecretFingerprint(const std::string& secret) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()),
                     secret.size(), FingerprintKey(), crypto_generichash_KEYBYTES);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// sodium_memcmp takes one length for both sides, so the sizes are compared first.
bool SameFingerprint(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool LoginCache::Verify(const std::string& user, const std::string& storedHash,
                        const std::string& password) {
  std::string key = LowerCase(user);
  std::string fingerprint = SecretFingerprint(password);
  {
    // Held for the lookup only: other logins need not wait while VerifyPassword runs below.
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(key);
    // A new stored hash misses here, so the old password stops matching at once.
    if (it != FEntries.end() && it->second.storedHash == storedHash &&
        SameFingerprint(it->second.fingerprint, fingerprint))
      return true;
  }
  if (!VerifyPassword(storedHash, password))
    return false;
  std::lock_guard lock(FMutex);
  // One entry per user; a failed login leaves it alone.
  FEntries[key] = {storedHash, fingerprint};
  return true;
}

} // namespace dblib
