/*
 * Turns bytes into a zlib stream in two passes. Pieces first cuts the input into literals and back
 * references; Deflated counts the symbols they need, derives code lengths and then codes from the
 * counts, and only then writes, since the lengths must stand in the block before the data coded
 * with them. Those lengths are themselves run-length coded and given a third Huffman code.
 * BitWriter packs it all into bytes, and a checksum of the uncompressed input closes the stream.
 * No state outlives a call.
 */
#include "platform/files/deflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
// Enough to find the rows above a heap without making noise slow.
constexpr int kMaxChain = 256;
constexpr int kHashBits = 15;
constexpr int kEndOfBlock = 256;
constexpr int kLiteralCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kLengthCodeLimit = 7;
constexpr int kCodeLimit = 15;

// Entry i belongs to symbol 257 + i and to kLengthExtra[i]; the extra bits carry what the length
// has above the base. Length 20 falls on base 19 at index 12, so it is symbol 269 with the value 1
// in 2 extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Paired with kDistanceExtra in the same way, but the index is the symbol: distance 100 is symbol
// 13, base 97, with 3 in 5 extra bits.
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code lengths' own code lengths are written in.
constexpr std::array<std::uint8_t, 19> kLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// A literal byte (no distance) or a match of length bytes distance back.
struct Piece {
  std::uint16_t value;
  std::uint16_t distance;
};

// A code-length symbol and its extra bits.
struct LengthPiece {
  std::uint8_t symbol;
  std::uint8_t extra;
  std::uint8_t extra_bits;
};

class BitWriter {
 public:
  // Values go least significant bit first.
  void Put(std::uint32_t value, int count) {
    // A value must have no bits above count, or they would spill into what is put next. At most 7
    // bits wait between calls, so even 32 more fit.
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<char>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }

  // Huffman codes go most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    // Put sends the lowest bit first, so the code is mirrored: 110 goes in as 011 and comes out as
    // 1, 1, 0.
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }

  // Pads the last byte with zero bits and gives the text away, so this must be the last call on a
  // writer.
  std::string Finish() {
    if (filled_ > 0) Put(0, 8 - filled_);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// Takes the longest match found at each position without looking ahead, or a literal when none
// reaches three bytes. A match may run into the bytes it is itself producing: "aaaa" becomes the
// literal a and then length 3 at distance 1.
std::vector<Piece> Pieces(std::string_view raw) {
  const int size = static_cast<int>(raw.size());
  const auto byte = [&](int i) { return static_cast<unsigned char>(raw[i]); };
  const auto hash = [&](int i) {
    return ((byte(i) << 10) ^ (byte(i + 1) << 5) ^ byte(i + 2)) & ((1 << kHashBits) - 1);
  };
  // head has the newest position for each hash, and previous links a position to the one before it
  // with the same hash, -1 ending the chain. previous is a ring, so a position's link lasts until
  // the one 32768 further on is inserted.
  std::vector<int> head(1 << kHashBits, -1), previous(kWindow, -1);
  const auto insert = [&](int i) {
    // The last two positions have no three bytes left to hash.
    if (i + kMinMatch > size) return;
    const int h = hash(i);
    previous[i % kWindow] = head[h];
    head[h] = i;
  };
  std::vector<Piece> pieces;
  int at = 0;
  while (at < size) {
    int best = 0, best_distance = 0;
    if (at + kMinMatch <= size) {
      const int longest = std::min(kMaxMatch, size - at);
      int candidate = head[hash(at)];
      // Candidates come nearest first. The distance test must come before previous is read, as the
      // slot of a position beyond the window already belongs to a newer one.
      for (int chain = 0; candidate >= 0 && at - candidate <= kWindow && chain < kMaxChain;
           ++chain) {
        // Different bytes can share a hash, so the comparison starts at the first byte.
        int length = 0;
        while (length < longest && raw[candidate + length] == raw[at + length]) ++length;
        if (length > best) {
          best = length;
          best_distance = at - candidate;
          if (length == longest) break;
        }
        candidate = previous[candidate % kWindow];
      }
    }
    if (best >= kMinMatch) {
      pieces.push_back(
          {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(best_distance)});
      // Positions inside the match are entered too, so that later matches can start in its middle.
      for (int i = 0; i < best; ++i) insert(at + i);
      at += best;
    } else {
      pieces.push_back({byte(at), 0});
      insert(at);
      ++at;
    }
  }
  return pieces;
}

// The index of the last base at or under value.
template <std::size_t N>
int CodeOf(const std::array<std::uint16_t, N>& bases, int value) {
  return static_cast<int>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin()) - 1;
}

// Huffman code lengths for the counts, none longer than limit: where the
// code comes out longer, the rare symbols are made commoner until it fits.
// Every symbol counted gets a code; at least two must be.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> counts, int limit) {
  // Each round builds the tree anew. Halving with the low bit set keeps used counts above 0 and
  // draws them together, 100 and 1 becoming 51 and 1. At worst all reach 1, and that balanced tree
  // is 9 deep for 286 symbols, within the limit of 15, so the loop ends.
  for (;;) {
    std::vector<int> parent;
    std::vector<int> leaf(counts.size(), -1);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (std::size_t s = 0; s < counts.size(); ++s) {
      if (counts[s] == 0) continue;
      leaf[s] = static_cast<int>(parent.size());
      parent.push_back(-1);
      queue.push({counts[s], leaf[s]});
    }
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      const int joined = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.second] = parent[b.second] = joined;
      queue.push({a.first + b.first, joined});
    }
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    int longest = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
      if (leaf[s] < 0) continue;
      int depth = 0;
      // The steps from leaf to root are the code length. A lone symbol would be its own root and
      // get 0, which means unused; hence the need for two.
      for (int node = leaf[s]; parent[node] >= 0; node = parent[node]) ++depth;
      lengths[s] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lengths;
    for (std::uint32_t& count : counts)
      if (count > 0) count = (count >> 1) | 1;
  }
}

// The canonical codes of RFC 1951 section 3.2.2.
std::vector<std::uint16_t> Codes(const std::vector<std::uint8_t>& lengths) {
  std::array<int, kCodeLimit + 1> per_length{};
  for (const std::uint8_t length : lengths)
    if (length > 0) ++per_length[length];
  std::array<int, kCodeLimit + 1> next{};
  int code = 0;
  for (int bits = 1; bits <= kCodeLimit; ++bits) {
    // The first code of a length follows the last of the length before, with a zero bit added.
    // Lengths 2, 1, 3, 3 give the symbols 10, 0, 110 and 111.
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] > 0) codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
  return codes;
}

// A code needs two symbols at least; the spare ones cost nothing written.
void AtLeastTwo(std::vector<std::uint32_t>& counts) {
  auto used = std::count_if(counts.begin(), counts.end(), [](std::uint32_t n) { return n > 0; });
  // The lowest unused symbols are taken: without any match, distances 0 and 1 get a count of 1.
  // counts must have two entries or more, or the index runs off its end.
  for (std::size_t s = 0; used < 2; ++s) {
    if (counts[s] == 0) {
      counts[s] = 1;
      ++used;
    }
  }
}

// The code lengths run-length coded: 16 repeats the last 3 to 6 times, 17
// and 18 are 3 to 10 and 11 to 138 zeros.
std::vector<LengthPiece> LengthPieces(const std::vector<std::uint8_t>& lengths) {
  std::vector<LengthPiece> pieces;
  std::size_t at = 0;
  while (at < lengths.size()) {
    const std::uint8_t length = lengths[at];
    std::size_t run = 1;
    while (at + run < lengths.size() && lengths[at + run] == length) ++run;
    at += run;
    if (length == 0) {
      // 140 zeros give one 18 with extra 127, for 138 of them; the 2 left are too few for a 17 and
      // go out singly below.
      for (; run >= 11; run -= std::min<std::size_t>(run, 138))
        pieces.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11), 7});
      if (run >= 3) {
        pieces.push_back({17, static_cast<std::uint8_t>(run - 3), 3});
        run = 0;
      }
    } else {
      // The length itself goes first, as 16 can only repeat something already written: eight 5s
      // become 5, a 16 with extra 3 for six more, and a last 5.
      pieces.push_back({length, 0, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6))
        pieces.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3), 2});
    }
    for (; run > 0; --run) pieces.push_back({length, 0, 0});
  }
  return pieces;
}

std::uint32_t Adler32(std::string_view bytes) {
  constexpr std::uint32_t kModulus = 65521;
  // Both sums are reduced at each step and so fit 16 bits each: "abc" gives a = 295 and b = 589.
  std::uint32_t a = 1, b = 0;
  for (const char byte : bytes) {
    a = (a + static_cast<unsigned char>(byte)) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

}  // namespace

std::string Deflated(std::string_view raw) {
  const std::vector<Piece> pieces = Pieces(raw);
  std::vector<std::uint32_t> literal_counts(kLiteralCodes, 0), distance_counts(kDistanceCodes, 0);
  for (const Piece& piece : pieces) {
    if (piece.distance == 0) {
      ++literal_counts[piece.value];
    } else {
      ++literal_counts[257 + CodeOf(kLengthBase, piece.value)];
      ++distance_counts[CodeOf(kDistanceBase, piece.distance)];
    }
  }
  ++literal_counts[kEndOfBlock];
  AtLeastTwo(literal_counts);
  AtLeastTwo(distance_counts);
  const auto literal_lengths = CodeLengths(literal_counts, kCodeLimit);
  const auto distance_lengths = CodeLengths(distance_counts, kCodeLimit);
  const auto literal_codes = Codes(literal_lengths);
  const auto distance_codes = Codes(distance_lengths);

  // Unused symbols at the end are left out. The floors are the smallest counts the header can
  // express, since it holds literals - 257 and distances - 1.
  std::size_t literals = kLiteralCodes, distances = kDistanceCodes;
  while (literals > 257 && literal_lengths[literals - 1] == 0) --literals;
  while (distances > 1 && distance_lengths[distances - 1] == 0) --distances;
  // The two sets are joined before run-length coding, so a run may cross from one into the other.
  std::vector<std::uint8_t> lengths(literal_lengths.begin(),
                                    literal_lengths.begin() + static_cast<long>(literals));
  lengths.insert(lengths.end(), distance_lengths.begin(),
                 distance_lengths.begin() + static_cast<long>(distances));
  const std::vector<LengthPiece> length_pieces = LengthPieces(lengths);
  std::vector<std::uint32_t> length_counts(19, 0);
  for (const LengthPiece& piece : length_pieces) ++length_counts[piece.symbol];
  AtLeastTwo(length_counts);
  // These lengths are written in 3 bits each, hence the limit of 7.
  const auto length_lengths = CodeLengths(length_counts, kLengthCodeLimit);
  const auto length_codes = Codes(length_lengths);
  std::size_t ordered = kLengthOrder.size();
  while (ordered > 4 && length_lengths[kLengthOrder[ordered - 1]] == 0) --ordered;

  BitWriter bits;
  bits.Put(1, 1);  // the last block
  bits.Put(2, 2);  // with codes of its own
  bits.Put(static_cast<std::uint32_t>(literals - 257), 5);
  bits.Put(static_cast<std::uint32_t>(distances - 1), 5);
  bits.Put(static_cast<std::uint32_t>(ordered - 4), 4);
  for (std::size_t i = 0; i < ordered; ++i) bits.Put(length_lengths[kLengthOrder[i]], 3);
  for (const LengthPiece& piece : length_pieces) {
    bits.PutCode(length_codes[piece.symbol], length_lengths[piece.symbol]);
    if (piece.extra_bits > 0) bits.Put(piece.extra, piece.extra_bits);
  }
  for (const Piece& piece : pieces) {
    if (piece.distance == 0) {
      bits.PutCode(literal_codes[piece.value], literal_lengths[piece.value]);
      continue;
    }
    const int length_code = CodeOf(kLengthBase, piece.value);
    bits.PutCode(literal_codes[257 + length_code], literal_lengths[257 + length_code]);
    bits.Put(piece.value - kLengthBase[length_code], kLengthExtra[length_code]);
    const int distance_code = CodeOf(kDistanceBase, piece.distance);
    bits.PutCode(distance_codes[distance_code], distance_lengths[distance_code]);
    bits.Put(piece.distance - kDistanceBase[distance_code], kDistanceExtra[distance_code]);
  }
  bits.PutCode(literal_codes[kEndOfBlock], literal_lengths[kEndOfBlock]);

  // zlib's header as its default level writes it, and the Adler-32 trailer.
  std::string out = "\x78\x9c";
  out += bits.Finish();
  // Taken over the raw input, not the deflated bytes, and written high byte first, unlike the bit
  // stream.
  const std::uint32_t adler = Adler32(raw);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(adler >> shift));
  return out;
}

}  // namespace platform
