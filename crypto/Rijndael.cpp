// Table-driven Rijndael: the tables, the key schedule, the block functions
// and the three chaining modes, over one process-wide state.
#include "crypto/Rijndael.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace webatm::rijndael {
namespace {

using Byte = unsigned char;
using Word = uint32_t;
using WordTable = std::array<Word, 256>;

constexpr int kMaxRounds = 14;
constexpr int kMaxBlockWords = kMaxBlockSize / 4;

// ---------------------------------------------------------------------------
// Arithmetic in GF(2^8) modulo the AES polynomial x^8 + x^4 + x^3 + x + 1.

constexpr Byte Times2(Byte a) {
    return static_cast<Byte>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

constexpr Byte Multiply(Byte a, Byte b) {
    Byte product = 0;
    for (; b != 0; b >>= 1, a = Times2(a)) {
        if (b & 1) product ^= a;
    }
    return product;
}

// The multiplicative inverse, a^254 (0 maps to 0).
constexpr Byte Inverse(Byte a) {
    Byte result = 1;
    Byte power = a;
    for (int e = 254; e != 0; e >>= 1, power = Multiply(power, power)) {
        if (e & 1) result = Multiply(result, power);
    }
    return a == 0 ? 0 : result;
}

constexpr Byte RotateLeft8(Byte b, int n) {
    return static_cast<Byte>((b << n) | (b >> (8 - n)));
}

constexpr Word RotateRight32(Word w, int n) { return (w >> n) | (w << (32 - n)); }

constexpr Word MakeWord(Byte b0, Byte b1, Byte b2, Byte b3) {
    return (Word{b0} << 24) | (Word{b1} << 16) | (Word{b2} << 8) | Word{b3};
}

// ---------------------------------------------------------------------------
// Tables, computed at compile time.

// sm_S: the S-box (FIPS-197, figure 7): the inverse in GF(2^8) followed by
// the affine map b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 63h.
constexpr std::array<Byte, 256> BuildSBox() {
    std::array<Byte, 256> box{};
    for (int x = 0; x < 256; ++x) {
        Byte b = Inverse(static_cast<Byte>(x));
        box[x] = static_cast<Byte>(b ^ RotateLeft8(b, 1) ^ RotateLeft8(b, 2) ^ RotateLeft8(b, 3) ^
                                   RotateLeft8(b, 4) ^ 0x63);
    }
    return box;
}

// sm_Si: the inverse S-box (FIPS-197, figure 14).
constexpr std::array<Byte, 256> BuildInverseSBox(const std::array<Byte, 256>& box) {
    std::array<Byte, 256> inverse{};
    for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<Byte>(x);
    return inverse;
}

// One column of MixColumns (coefficients 2 1 1 3) or InvMixColumns
// (14 9 13 11) applied to the byte s in row 0: the word c0·s, c1·s, c2·s, c3·s.
constexpr Word ColumnWord(Byte s, Byte c0, Byte c1, Byte c2, Byte c3) {
    return MakeWord(Multiply(c0, s), Multiply(c1, s), Multiply(c2, s), Multiply(c3, s));
}

// A round table: column(box[x]) for every x (box == nullptr: of x itself),
// rotated right by 8 · rotation bits.
constexpr WordTable BuildRoundTable(const std::array<Byte, 256>* box, bool inverse, int rotation) {
    WordTable table{};
    for (int x = 0; x < 256; ++x) {
        Byte s = box ? (*box)[x] : static_cast<Byte>(x);
        Word w = inverse ? ColumnWord(s, 14, 9, 13, 11) : ColumnWord(s, 2, 1, 1, 3);
        table[x] = rotation == 0 ? w : RotateRight32(w, 8 * rotation);
    }
    return table;
}

// sm_rcon: the round constants, successive powers of 2 in GF(2^8).
constexpr std::array<Byte, 30> BuildRoundConstants() {
    std::array<Byte, 30> rcon{};
    Byte r = 1;
    for (Byte& c : rcon) {
        c = r;
        r = Times2(r);
    }
    return rcon;
}

constexpr std::array<Byte, 256> sm_S = BuildSBox();
constexpr std::array<Byte, 256> sm_Si = BuildInverseSBox(sm_S);
// Encryption: sm_T1[x] = 2·s, s, s, 3·s with s = sm_S[x]; T2..T4 rotated.
constexpr WordTable sm_T1 = BuildRoundTable(&sm_S, false, 0);
constexpr WordTable sm_T2 = BuildRoundTable(&sm_S, false, 1);
constexpr WordTable sm_T3 = BuildRoundTable(&sm_S, false, 2);
constexpr WordTable sm_T4 = BuildRoundTable(&sm_S, false, 3);
// Decryption: sm_T5[x] = 14·s, 9·s, 13·s, 11·s with s = sm_Si[x]; T6..T8 rotated.
constexpr WordTable sm_T5 = BuildRoundTable(&sm_Si, true, 0);
constexpr WordTable sm_T6 = BuildRoundTable(&sm_Si, true, 1);
constexpr WordTable sm_T7 = BuildRoundTable(&sm_Si, true, 2);
constexpr WordTable sm_T8 = BuildRoundTable(&sm_Si, true, 3);
// InvMixColumns of a key word: as T5..T8 but of the byte x itself.
constexpr WordTable sm_U1 = BuildRoundTable(nullptr, true, 0);
constexpr WordTable sm_U2 = BuildRoundTable(nullptr, true, 1);
constexpr WordTable sm_U3 = BuildRoundTable(nullptr, true, 2);
constexpr WordTable sm_U4 = BuildRoundTable(nullptr, true, 3);
constexpr std::array<Byte, 30> sm_rcon = BuildRoundConstants();

static_assert(sm_S[0x00] == 0x63 && sm_S[0x53] == 0xED && sm_S[0xFF] == 0x16);
static_assert(sm_Si[0x63] == 0x00 && sm_Si[0x16] == 0xFF);
static_assert(sm_T1[0x00] == 0xC66363A5);
static_assert(sm_rcon[8] == 0x1B && sm_rcon[9] == 0x36);

// sm_shifts[b][i]: shift of row i + 1 for block length 16, 24, 32 (b = 0..2);
// the inverse direction shifts by Nb minus the same offset.
constexpr int sm_shifts[3][3] = {{1, 2, 3}, {1, 2, 3}, {1, 3, 4}};

// Round counts by key length (rows) and block length (columns): 16, 24, 32.
constexpr int kRoundCounts[3][3] = {{10, 12, 14}, {12, 12, 14}, {14, 14, 14}};

// ---------------------------------------------------------------------------
// The process-wide state.

Word m_Ke[kMaxRounds + 1][kMaxBlockWords];  // encryption round keys
Word m_Kd[kMaxRounds + 1][kMaxBlockWords];  // decryption round keys (equivalent inverse cipher)
int32_t m_keylength = 0;
int32_t m_blockSize = 0;
int m_iROUNDS = 0;
Byte m_chain0[kMaxBlockSize];
Byte m_chain[kMaxBlockSize];
bool m_bKeyInit = false;  // set by MakeKey; kept for inspection in a debugger

// ---------------------------------------------------------------------------
// Helpers.

inline Word LoadBigEndian(const Byte* p) { return MakeWord(p[0], p[1], p[2], p[3]); }

inline void StoreBigEndian(Word w, Byte* p) {
    p[0] = static_cast<Byte>(w >> 24);
    p[1] = static_cast<Byte>(w >> 16);
    p[2] = static_cast<Byte>(w >> 8);
    p[3] = static_cast<Byte>(w);
}

inline Byte ByteOf(Word w, int row) { return static_cast<Byte>(w >> (24 - 8 * row)); }

constexpr Word SubWord(Word w) {
    return MakeWord(sm_S[w >> 24], sm_S[(w >> 16) & 0xFF], sm_S[(w >> 8) & 0xFF], sm_S[w & 0xFF]);
}

Word InvMixColumn(Word w) {
    return sm_U1[w >> 24] ^ sm_U2[(w >> 16) & 0xFF] ^ sm_U3[(w >> 8) & 0xFF] ^ sm_U4[w & 0xFF];
}

int SizeIndex(int32_t length) { return length == 16 ? 0 : length == 24 ? 1 : 2; }

void XorBlock(Byte* target, const Byte* source, int32_t length) {
    for (int32_t i = 0; i < length; ++i) target[i] ^= source[i];
}

// ---------------------------------------------------------------------------
// The 16-byte block (AES): four state words in locals. Encryption takes
// row r of output word i from state word i + r, decryption from i - r
// (mod 4); otherwise the two directions differ only in tables and keys.

struct Tables16 {
    const WordTable& t1;
    const WordTable& t2;
    const WordTable& t3;
    const WordTable& t4;
    const std::array<Byte, 256>& box;
    const Word (&keys)[kMaxRounds + 1][kMaxBlockWords];
};

const Tables16 kEncrypt16{sm_T1, sm_T2, sm_T3, sm_T4, sm_S, m_Ke};
const Tables16 kDecrypt16{sm_T5, sm_T6, sm_T7, sm_T8, sm_Si, m_Kd};

template <bool kInverse>
inline void CryptBlock16(const Tables16& d, const Byte* in, Byte* out) {
    // One output word from the state words that give its rows 0, 1, 2, 3.
    auto round = [&d](Word w0, Word w1, Word w2, Word w3, Word key) {
        return d.t1[w0 >> 24] ^ d.t2[(w1 >> 16) & 0xFF] ^ d.t3[(w2 >> 8) & 0xFF] ^ d.t4[w3 & 0xFF] ^ key;
    };
    auto last = [&d](Word w0, Word w1, Word w2, Word w3, Word key) {
        return MakeWord(d.box[w0 >> 24], d.box[(w1 >> 16) & 0xFF], d.box[(w2 >> 8) & 0xFF], d.box[w3 & 0xFF]) ^ key;
    };
    const int rounds = m_iROUNDS;
    const Word* rk = d.keys[0];
    Word s0 = LoadBigEndian(in) ^ rk[0];
    Word s1 = LoadBigEndian(in + 4) ^ rk[1];
    Word s2 = LoadBigEndian(in + 8) ^ rk[2];
    Word s3 = LoadBigEndian(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk = d.keys[r];
        Word t0, t1, t2, t3;
        if constexpr (kInverse) {
            t0 = round(s0, s3, s2, s1, rk[0]);
            t1 = round(s1, s0, s3, s2, rk[1]);
            t2 = round(s2, s1, s0, s3, rk[2]);
            t3 = round(s3, s2, s1, s0, rk[3]);
        } else {
            t0 = round(s0, s1, s2, s3, rk[0]);
            t1 = round(s1, s2, s3, s0, rk[1]);
            t2 = round(s2, s3, s0, s1, rk[2]);
            t3 = round(s3, s0, s1, s2, rk[3]);
        }
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk = d.keys[rounds];
    if constexpr (kInverse) {
        StoreBigEndian(last(s0, s3, s2, s1, rk[0]), out);
        StoreBigEndian(last(s1, s0, s3, s2, rk[1]), out + 4);
        StoreBigEndian(last(s2, s1, s0, s3, rk[2]), out + 8);
        StoreBigEndian(last(s3, s2, s1, s0, rk[3]), out + 12);
    } else {
        StoreBigEndian(last(s0, s1, s2, s3, rk[0]), out);
        StoreBigEndian(last(s1, s2, s3, s0, rk[1]), out + 4);
        StoreBigEndian(last(s2, s3, s0, s1, rk[2]), out + 8);
        StoreBigEndian(last(s3, s0, s1, s2, rk[3]), out + 12);
    }
}

inline void EncryptBlock16(const Byte* in, Byte* out) { CryptBlock16<false>(kEncrypt16, in, out); }
inline void DecryptBlock16(const Byte* in, Byte* out) { CryptBlock16<true>(kDecrypt16, in, out); }

// ---------------------------------------------------------------------------
// 24- and 32-byte blocks: Nb state words in t, the next state built in a.
// Output word i takes row r from state word (i + shift_r) mod Nb when
// encrypting and (i - shift_r) mod Nb when decrypting.

struct Direction {
    const Word (*keys)[kMaxBlockWords];
    const WordTable* tables[4];
    const std::array<Byte, 256>* box;
    bool inverse;
};

void CryptBlockGeneral(const Direction& d, const Byte* in, Byte* out) {
    const int nb = m_blockSize / 4;
    int offset[4] = {0, 0, 0, 0};
    for (int row = 1; row < 4; ++row) {
        int shift = sm_shifts[SizeIndex(m_blockSize)][row - 1];
        offset[row] = d.inverse ? nb - shift : shift;
    }
    Word t[kMaxBlockWords];
    Word a[kMaxBlockWords];
    for (int i = 0; i < nb; ++i) t[i] = LoadBigEndian(in + 4 * i) ^ d.keys[0][i];
    for (int r = 1; r < m_iROUNDS; ++r) {
        for (int i = 0; i < nb; ++i) {
            a[i] = (*d.tables[0])[ByteOf(t[i], 0)] ^ (*d.tables[1])[ByteOf(t[(i + offset[1]) % nb], 1)] ^
                   (*d.tables[2])[ByteOf(t[(i + offset[2]) % nb], 2)] ^
                   (*d.tables[3])[ByteOf(t[(i + offset[3]) % nb], 3)] ^ d.keys[r][i];
        }
        std::memcpy(t, a, sizeof(Word) * nb);
    }
    const std::array<Byte, 256>& box = *d.box;
    for (int i = 0; i < nb; ++i) {
        Word w = MakeWord(box[ByteOf(t[i], 0)], box[ByteOf(t[(i + offset[1]) % nb], 1)],
                          box[ByteOf(t[(i + offset[2]) % nb], 2)], box[ByteOf(t[(i + offset[3]) % nb], 3)]);
        StoreBigEndian(w ^ d.keys[m_iROUNDS][i], out + 4 * i);
    }
}

const Direction kEncryption{m_Ke, {&sm_T1, &sm_T2, &sm_T3, &sm_T4}, &sm_S, false};
const Direction kDecryption{m_Kd, {&sm_T5, &sm_T6, &sm_T7, &sm_T8}, &sm_Si, true};

// ---------------------------------------------------------------------------
// Key schedule (FIPS-197, section 5.2), generalised to Nb words per round key.

void ExpandKey(const Byte* key) {
    const int nk = m_keylength / 4;
    const int nb = m_blockSize / 4;
    const int total = nb * (m_iROUNDS + 1);
    Word w[(kMaxRounds + 1) * kMaxBlockWords + kMaxBlockWords];
    for (int i = 0; i < nk; ++i) w[i] = LoadBigEndian(key + 4 * i);
    // position = i mod nk, kept as a counter: the schedule runs on every
    // MakeKey, and SelfMAC makes one per MAC.
    int rconIndex = 0;
    for (int i = nk, position = 0; i < total; ++i) {
        Word previous = w[i - 1];
        if (position == 0) {
            previous = SubWord((previous << 8) | (previous >> 24)) ^ (Word{sm_rcon[rconIndex++]} << 24);
        } else if (nk == 8 && position == 4) {
            previous = SubWord(previous);
        }
        w[i] = w[i - nk] ^ previous;
        if (++position == nk) position = 0;
    }
    for (int r = 0; r <= m_iROUNDS; ++r) std::memcpy(m_Ke[r], w + r * nb, sizeof(Word) * nb);
}

// The equivalent inverse cipher's schedule: the round keys in reverse
// order, InvMixColumns applied to all but the first and the last.
void BuildDecryptionKeys() {
    const int nb = m_blockSize / 4;
    std::memcpy(m_Kd[0], m_Ke[m_iROUNDS], sizeof(Word) * nb);
    for (int r = 1; r < m_iROUNDS; ++r) {
        for (int i = 0; i < nb; ++i) m_Kd[r][i] = InvMixColumn(m_Ke[m_iROUNDS - r][i]);
    }
    std::memcpy(m_Kd[m_iROUNDS], m_Ke[0], sizeof(Word) * nb);
}

template <typename BlockFunction>
void RunMode(const Byte* in, Byte* out, uint64_t length, int32_t mode, bool decrypting, BlockFunction block) {
    const uint64_t size = static_cast<uint64_t>(m_blockSize);
    const uint64_t blocks = size == 0 ? 0 : length / size;
    for (uint64_t n = 0; n < blocks; ++n, in += size, out += size) {
        Byte buffer[kMaxBlockSize];
        if (mode == kCBC && !decrypting) {
            XorBlock(m_chain, in, m_blockSize);
            block(m_chain, out);
            std::memcpy(m_chain, out, size);
        } else if (mode == kCBC) {
            std::memcpy(buffer, in, size);  // in may be out
            block(in, out);
            XorBlock(out, m_chain, m_blockSize);
            std::memcpy(m_chain, buffer, size);
        } else if (mode == kCFB) {
            // Both directions run the cipher forwards; the next chaining
            // value is the ciphertext block: the output when encrypting, the
            // input when decrypting (read before out, which may be in, is written).
            EncryptBlock(m_chain, buffer);
            XorBlock(buffer, in, m_blockSize);
            std::memcpy(m_chain, decrypting ? in : buffer, size);
            std::memcpy(out, buffer, size);
        } else {
            block(in, out);
        }
    }
}

}  // namespace

void MakeKey(const unsigned char* key, const unsigned char* chain, int32_t keyLength, int32_t blockLength) {
    m_keylength = keyLength;
    m_blockSize = blockLength;
    std::memcpy(m_chain0, chain, static_cast<std::size_t>(blockLength));
    std::memcpy(m_chain, chain, static_cast<std::size_t>(blockLength));
    m_iROUNDS = kRoundCounts[SizeIndex(keyLength)][SizeIndex(blockLength)];
    // ExpandKey and BuildDecryptionKeys write every word of rows 0 to
    // m_iROUNDS that the block functions read, so no clearing is needed.
    ExpandKey(key);
    BuildDecryptionKeys();
    m_bKeyInit = true;
}

void DefEncryptBlock(const unsigned char* in, unsigned char* out) { EncryptBlock16(in, out); }

void DefDecryptBlock(const unsigned char* in, unsigned char* out) { DecryptBlock16(in, out); }

void EncryptBlock(const unsigned char* in, unsigned char* out) {
    if (m_blockSize == 16) {
        EncryptBlock16(in, out);
    } else {
        CryptBlockGeneral(kEncryption, in, out);
    }
}

void DecryptBlock(const unsigned char* in, unsigned char* out) {
    if (m_blockSize == 16) {
        DecryptBlock16(in, out);
    } else {
        CryptBlockGeneral(kDecryption, in, out);
    }
}

void Encrypt(const unsigned char* in, unsigned char* out, uint64_t length, int32_t mode) {
    if (m_blockSize == 16) {
        RunMode(in, out, length, mode, false, EncryptBlock16);
    } else {
        RunMode(in, out, length, mode, false, EncryptBlock);
    }
}

void Decrypt(const unsigned char* in, unsigned char* out, uint64_t length, int32_t mode) {
    if (m_blockSize == 16) {
        RunMode(in, out, length, mode, true, DecryptBlock16);
    } else {
        RunMode(in, out, length, mode, true, DecryptBlock);
    }
}

int32_t GetKeyLength() { return m_keylength; }
int32_t GetBlockSize() { return m_blockSize; }
int32_t GetRounds() { return m_iROUNDS; }

void ResetChain() { std::memcpy(m_chain, m_chain0, sizeof m_chain); }

}  // namespace webatm::rijndael
