#pragma once
// Password hashes of users, and the engine's memory of logins it has verified.
#include <map>
#include <mutex>
#include <string>

namespace dblib {

// A libsodium password hash string of the password; SqlError on failure.
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);

// A keyed digest that stands for a secret in memory (never the secret itself); the key is
// random per process, so the digest is worthless outside it.
std::string SecretFingerprint(const std::string& secret);
bool SameFingerprint(const std::string& a, const std::string& b);

// Remembers (user, stored hash, password fingerprint) of verified logins, so that a repeated
// login with the same password against the same stored hash skips the costly verification.
class LoginCache {
public:
  bool Verify(const std::string& user, const std::string& storedHash, const std::string& password);

private:
  struct Entry {
    std::string storedHash;
    std::string fingerprint;
  };
  std::mutex FMutex;
  std::map<std::string, Entry> FEntries;
};

} // namespace dblib
