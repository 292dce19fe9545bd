#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lb {

std::string base64url_encode(std::string_view data);
// Returns false on characters outside the base64url alphabet.
bool base64url_decode(std::string_view in, std::string &out);
std::string base64_encode(std::string_view data);
bool base64_decode(std::string_view in, std::string &out);

std::string hmac_sha256(std::string_view key, std::string_view data);
std::string sha256(std::string_view data);
// BLAKE2b-512 of the parts one after the other: as hard to make collide as
// SHA-256, in about half its instructions on this machine's software path.
std::string blake2b512(std::initializer_list<std::string_view> parts);
std::string sha256_hex(std::string_view data);
std::string md5_hex(std::string_view data);
// Of a whole open file, read from its start; empty when it cannot be read.
std::string md5_hex_of_file(int fd);
std::string to_hex(std::string_view data);

std::string random_bytes(std::size_t n);
std::string random_token(std::size_t bytes);  // base64url of n random bytes
std::string random_uuid();

// Compares in time that depends only on the lengths, so secrets cannot be
// guessed byte by byte from response times.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace lb
