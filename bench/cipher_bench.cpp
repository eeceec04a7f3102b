// The cipher against OpenSSL's AES-128-ECB over the same buffers: our
// EncryptBlock block by block and our ECB Encrypt in one call, OpenSSL's
// EVP interface (AES instructions, vector permutation or tables, as its
// capability mask allows) and its low-level AES_encrypt (always its table
// code) block by block. The key is set up once, outside the timed loop.
#include <benchmark/benchmark.h>
#include <openssl/aes.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "bench/minimum.h"
#include "crypto/Rijndael.h"

namespace {

namespace rj = webatm::rijndael;

const unsigned char kKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                                0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const unsigned char kChain[16] = {};

std::vector<unsigned char> Buffer(int64_t bytes) {
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(i * 7 + 1);
    return buffer;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(state.range(0));
}

void Rijndael_EncryptBlock(benchmark::State& state) {
    std::vector<unsigned char> data = Buffer(state.range(0));
    rj::MakeKey(kKey, kChain, 16, 16);
    for (auto _ : state) {
        for (std::size_t at = 0; at + 16 <= data.size(); at += 16) rj::EncryptBlock(&data[at], &data[at]);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Rijndael_EncryptECB(benchmark::State& state) {
    std::vector<unsigned char> data = Buffer(state.range(0));
    rj::MakeKey(kKey, kChain, 16, 16);
    for (auto _ : state) {
        rj::Encrypt(data.data(), data.data(), data.size(), rj::kECB);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void OpenSSL_EVP_ECB(benchmark::State& state) {
    std::vector<unsigned char> data = Buffer(state.range(0));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    int written = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(context, data.data(), &written, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(context);
    if (written != static_cast<int>(data.size())) state.SkipWithError("EVP_EncryptUpdate wrote too little");
    Finish(state);
}

// The deprecated low-level interface, kept here because it is OpenSSL's
// table-driven code whatever the capability mask says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void OpenSSL_AES_encrypt(benchmark::State& state) {
    std::vector<unsigned char> data = Buffer(state.range(0));
    AES_KEY key;
    AES_set_encrypt_key(kKey, 128, &key);
    for (auto _ : state) {
        for (std::size_t at = 0; at + 16 <= data.size(); at += 16) AES_encrypt(&data[at], &data[at], &key);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
#pragma GCC diagnostic pop

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t bytes : {16, 112, 4096, 1 << 20}) b->Arg(bytes);
    webatm::bench::AddMinimum(b);
}

BENCHMARK(Rijndael_EncryptBlock)->Apply(Sizes);
BENCHMARK(Rijndael_EncryptECB)->Apply(Sizes);
BENCHMARK(OpenSSL_EVP_ECB)->Apply(Sizes);
BENCHMARK(OpenSSL_AES_encrypt)->Apply(Sizes);

}  // namespace
