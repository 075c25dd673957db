/*
 * Parses a folder of TNTP text files into a one-class assignment network. read() takes the link
 * file first, then the trips, and last the optional flows; this order is needed because trips are
 * checked against the node count settled by the links, and flows find their links through a map
 * filled while the links are read. A bad link or trip file ends the read with a message in
 * Case::error and the case partly filled, whereas flow lines that do not fit are skipped. Nodes
 * count from 1 in the files and from 0 in the network, and write_flows() shifts them back.
 */
#include "tests/support/tntp/tntp_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

namespace quarrow::testing {

namespace {

namespace fs = std::filesystem;

// A text of blanks alone gives an empty string. The "\r" among the blanks takes off what getline
// leaves of a Windows line end.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The line without its comment ("~" to the end).
std::string uncommented(const std::string& line) { return line.substr(0, line.find('~')); }

// The word must be used up to its end: "12.5" gives 12.5, "12x" gives nothing. strtod also accepts
// "inf" and "nan", so callers that need a finite value test for that themselves.
std::optional<double> number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return v;
}

// A whole number written as one (no fraction, in range).
std::optional<int> whole(const std::string& word) {
    // Going through number() lets "5.0" and "1e3" count as whole. NaN fails the floor comparison
    // because it equals nothing, infinity fails the bounds, and the bounds keep the cast within
    // int.
    const std::optional<double> v = number(word);
    if (!v || *v != std::floor(*v) || *v < -2e9 || *v > 2e9) return std::nullopt;
    return static_cast<int>(*v);
}

// The words of a text, with ":" and ";" words of their own wherever they
// stand, comments left out; each with its line number.
std::vector<std::pair<std::string, int>> words(std::istream& in, int first_line) {
    // "2:5.0;" comes out as "2", ":", "5.0", ";", so the trip parser need not care about spacing
    // or line breaks.
    std::vector<std::pair<std::string, int>> out;
    int at = first_line;
    for (std::string line; std::getline(in, line); ++at) {
        std::string word;
        const auto flush = [&] {
            // A moved-from string has no guaranteed content, hence the clear before the next word
            // is built in it.
            if (!word.empty()) out.emplace_back(std::move(word), at);
            word.clear();
        };
        for (const char ch : uncommented(line)) {
            if (ch == ':' || ch == ';') {
                flush();
                out.emplace_back(std::string(1, ch), at);
            } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == ',') {
                flush();
            } else {
                word.push_back(ch);
            }
        }
        flush();
    }
    return out;
}

// Reads the "<KEY> value" lines up to <END OF METADATA> (blank lines and
// comments among them), leaving the stream at the first line after them;
// answers the number of lines read. A file without metadata is read from
// its first line.
int read_metadata(std::istream& in, std::map<std::string, std::string>& meta) {
    int lines = 0;
    for (std::string line;;) {
        // Remembered before each read, so that the first line that is not metadata can be handed
        // back to the caller.
        const std::streampos at = in.tellg();
        if (!std::getline(in, line)) break;
        const std::string text = trim(uncommented(line));
        if (text.empty()) {
            ++lines;
            continue;
        }
        const size_t close = text.find('>');
        if (text.front() != '<' || close == std::string::npos) {
            // getline sets the end-of-file flag on a last line without a line break; the state is
            // cleared before going back to that line's start.
            in.clear();
            in.seekg(at);
            break;
        }
        ++lines;
        // In "<NUMBER OF NODES> 416" the ">" is at 16, so the key is the 15 characters from
        // position 1.
        const std::string key = trim(text.substr(1, close - 1));
        if (key == "END OF METADATA") break;
        // (ORIGINAL HEADER's value starts with a comment sign: the raw line.)
        meta[key] = trim(line.substr(line.find('>') + 1));
    }
    // Blank lines and the end marker are counted too, so this plus 1 is the number of the next
    // line, as error messages need it.
    return lines;
}

// The folder's file with this ending: <stem><ending> when a stem is given,
// else the only one with the ending, or the folder's name's among several.
fs::path find_file(const fs::path& folder, const std::string& stem, const std::string& ending) {
    // The path is not tested here; read() learns whether the file exists by opening it.
    if (!stem.empty()) return folder / (stem + ending);
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            found.push_back(e.path());
        }
    }
    std::sort(found.begin(), found.end());
    if (found.size() == 1) return found.front();
    // In a folder "town" holding old_net.tntp and town_net.tntp, the second is taken. Without a
    // file named after the folder the choice is open, and the empty path tells read() that none
    // was found.
    const fs::path own = folder / (folder.filename().string() + ending);
    if (std::find(found.begin(), found.end(), own) != found.end()) return own;
    return {};
}

std::string where(const fs::path& file, int line) { return file.filename().string() + " line " + std::to_string(line); }

}  // namespace

TntpReader::Case TntpReader::read(const fs::path& folder_in, std::string stem) {
    Case c;
    fs::path folder = folder_in;
    // "nets/town/" has an empty last part; its parent "nets/town" ends in the name that
    // find_file() compares with.
    if (folder.filename().empty()) folder = folder.parent_path();
    if (!fs::is_directory(folder)) {
        c.error = "no network folder " + folder_in.string();
        return c;
    }
    const fs::path net_file = find_file(folder, stem, "_net.tntp");
    const fs::path trips_file = find_file(folder, stem, "_trips.tntp");
    std::ifstream net(net_file);
    std::ifstream trips(trips_file);
    if (net_file.empty() || !net) {
        c.error = "no readable *_net.tntp (one, or one named after the folder) in " + folder.string();
        return c;
    }
    if (trips_file.empty() || !trips) {
        c.error = "no readable *_trips.tntp (one, or one named after the folder) in " + folder.string();
        return c;
    }
    {
        const std::string name = net_file.filename().string();
        c.name = name.substr(0, name.size() - std::string("_net.tntp").size());
    }

    // Metadata.
    int line_no = read_metadata(net, c.net_meta) + 1;
    // An absent key and a bad value both give nothing, but only the bad value sets c.error. That
    // is tested once after the last metadata number, so absent entries simply fall back to their
    // defaults.
    const auto meta_number = [&](const std::map<std::string, std::string>& meta, const char* key,
                                 const fs::path& file) -> std::optional<double> {
        const auto it = meta.find(key);
        if (it == meta.end()) return std::nullopt;
        const std::optional<double> v = number(it->second);
        if (!v || !std::isfinite(*v)) {
            c.error = file.filename().string() + ": <" + key + "> is not a number: \"" + it->second + "\"";
            return std::nullopt;
        }
        return v;
    };
    const std::optional<double> nodes_meta = meta_number(c.net_meta, "NUMBER OF NODES", net_file);
    const std::optional<double> links_meta = meta_number(c.net_meta, "NUMBER OF LINKS", net_file);
    const std::optional<double> thru_meta = meta_number(c.net_meta, "FIRST THRU NODE", net_file);
    for (const auto& [key, value] : {std::pair{"NUMBER OF NODES", nodes_meta}, std::pair{"FIRST THRU NODE", thru_meta}}) {
        // Both values are cast to int later and the node count sizes an array, so fractions,
        // negatives and anything above 1e8 stop here.
        if (value && (*value != std::floor(*value) || *value < 0.0 || *value > 1e8)) {
            c.error = net_file.filename().string() + ": <" + key + "> is not a node count: \"" + c.net_meta[key] + "\"";
            return c;
        }
    }
    c.toll_factor = meta_number(c.net_meta, "TOLL FACTOR", net_file).value_or(0.0);
    c.distance_factor = meta_number(c.net_meta, "DISTANCE FACTOR", net_file).value_or(0.0);
    if (!c.error.empty()) return c;

    // Links.
    knotwork::AssignmentNetwork& n = c.network;
    n.pce = {1.0};
    std::vector<double> fixed;
    bool any_fixed = false;
    int max_node = 0;
    // Keyed by the file's own node numbers, from 1. Parallel links share an entry and stand in it
    // in reading order, which the flow matching relies on.
    std::map<std::pair<int, int>, std::vector<size_t>> links_of;
    for (std::string line; std::getline(net, line); ++line_no) {
        std::string text = uncommented(line);
        // As a blank, the closing ";" adds no field, whether it stands alone or touches the last
        // number.
        std::replace(text.begin(), text.end(), ';', ' ');
        std::istringstream in(text);
        std::vector<std::string> fields;
        for (std::string w; in >> w;) fields.push_back(w);
        if (fields.empty()) continue;
        std::vector<double> v;
        for (const std::string& f : fields) {
            const std::optional<double> x = number(f);
            if (!x) {
                c.error = where(net_file, line_no) + ": \"" + f + "\" is not a number";
                return c;
            }
            v.push_back(*x);
        }
        if (v.size() < 7) {
            c.error = where(net_file, line_no) + ": a link needs 7 numbers (from to capacity length time b power)";
            return c;
        }
        const std::optional<int> from = whole(fields[0]);
        const std::optional<int> to = whole(fields[1]);
        // Without <NUMBER OF NODES> there is no upper limit here, and the highest node that a link
        // names becomes the node count.
        if (!from || !to || *from < 1 || *to < 1 || (nodes_meta && (*from > *nodes_meta || *to > *nodes_meta))) {
            c.error = where(net_file, line_no) + ": link " + fields[0] + "-" + fields[1] + " names a missing node";
            return c;
        }
        const std::string link = "link " + fields[0] + "-" + fields[1];
        static constexpr const char* NAMES[] = {"", "", "capacity", "length", "free-flow time", "b", "power", "speed", "toll"};
        // NAMES has the same positions as the fields. A line of 7 numbers is checked up to the
        // power, a longer one for its toll too; a type in field 9 only has to be a number.
        for (size_t i = 2; i < std::min<size_t>(v.size(), 9); ++i) {
            if (i == 7) continue;  // the speed is not used
            if (!std::isfinite(v[i]) || v[i] < 0.0) {
                c.error = where(net_file, line_no) + ": " + link + " has a negative or non-finite " + NAMES[i];
                return c;
            }
        }
        const double toll = v.size() > 8 ? v[8] : 0.0;
        // The file has capacity before time, add_link takes time before capacity. The index it
        // returns is where this link's alpha and beta go.
        const int32_t l = n.add_link(*from - 1, *to - 1, v[4], v[2]);
        n.alpha[static_cast<size_t>(l)] = v[5];
        n.beta[static_cast<size_t>(l)] = v[6];
        // With a toll factor of 0.02, a toll of 50, a distance factor of 0.04 and a length of 10
        // this is 1 + 0.4 = 1.4.
        const double extra = c.toll_factor * toll + c.distance_factor * v[3];
        fixed.push_back(extra);
        any_fixed = any_fixed || extra != 0.0;
        links_of[{*from, *to}].push_back(static_cast<size_t>(l));
        max_node = std::max({max_node, *from, *to});
    }
    // One entry per link in link order, handed over only if some link has an extra cost.
    if (any_fixed) n.fixed_cost = std::move(fixed);
    if (links_meta && *links_meta != static_cast<double>(n.link_count())) {
        c.error = net_file.filename().string() + ": " + std::to_string(n.link_count()) + " links read, <NUMBER OF LINKS> says " +
                  c.net_meta["NUMBER OF LINKS"];
        return c;
    }
    n.node_count = nodes_meta ? static_cast<int32_t>(*nodes_meta) : max_node;
    const int first_thru = thru_meta ? static_cast<int>(*thru_meta) : 1;
    n.no_through.assign(static_cast<size_t>(n.node_count), 0);
    // A first through node of 4 marks entries 0 to 2, which are nodes 1 to 3; the default of 1
    // marks none. The second condition keeps a value beyond the node count inside the array.
    for (int i = 1; i < first_thru && i <= n.node_count; ++i) n.no_through[static_cast<size_t>(i - 1)] = 1;

    // Trips.
    const int trip_start = read_metadata(trips, c.trip_meta) + 1;
    const std::vector<std::pair<std::string, int>> tw = words(trips, trip_start);
    // 0 is no node number in the file, so it stands for "no Origin read yet".
    int origin = 0;
    const auto node_ok = [&](int v) { return v >= 1 && v <= n.node_count; };
    // The loop has no step of its own: each branch moves i past the words it used, 1 for ";", 2
    // for "Origin o" and 3 for "d : rate". The ";" after a rate is thus optional.
    for (size_t i = 0; i < tw.size();) {
        const std::string& word = tw[i].first;
        const int at = tw[i].second;
        const auto fail = [&](const std::string& what) {
            c.error = where(trips_file, at) + ": " + what;
            return c;
        };
        if (word == ";") {
            ++i;
            continue;
        }
        if (word == "Origin") {
            const std::optional<int> o = i + 1 < tw.size() ? whole(tw[i + 1].first) : std::nullopt;
            if (!o || !node_ok(*o)) return fail("\"Origin\" needs the number of a node");
            origin = *o;
            i += 2;
            continue;
        }
        const std::optional<int> d = whole(word);
        if (!d) return fail("expected \"destination : trips ;\" or \"Origin\", read \"" + word + "\"");
        if (i + 1 >= tw.size() || tw[i + 1].first != ":") return fail("no \":\" after destination " + word);
        if (i + 2 >= tw.size()) return fail("no trips after \"" + word + " :\"");
        if (origin == 0) return fail("trips before the first \"Origin\"");
        if (!node_ok(*d)) return fail("destination " + word + " is not a node");
        const std::optional<double> rate = number(tw[i + 2].first);
        if (!rate || !std::isfinite(*rate) || *rate < 0.0) {
            return fail("the trips to " + word + " are not a number of at least 0: \"" + tw[i + 2].first + "\"");
        }
        // The total also counts trips that stay within their origin, which the network is not
        // given. Under "Origin 1", "1 : 10; 2 : 5;" adds 15 here but only a demand of 5 from node
        // 0 to node 1.
        c.total_demand += *rate;
        if (*rate > 0.0 && *d != origin) n.add_demand(origin - 1, *d - 1, 0, *rate);
        i += 3;
    }

    // Best-known flows.
    const fs::path flow_file = find_file(folder, stem, "_flow.tntp");
    std::ifstream flow(flow_file);
    if (!flow_file.empty() && flow) {
        // Links that no flow line names keep a flow of 0.
        c.best_flow.assign(n.link_count(), 0.0);
        std::map<std::pair<int, int>, size_t> next;  // parallel links in file order
        for (std::string line; std::getline(flow, line);) {
            std::string text = uncommented(line);
            std::replace(text.begin(), text.end(), ';', ' ');
            std::istringstream in(text);
            std::string a, b, vol;
            if (!(in >> a >> b >> vol)) continue;
            const std::optional<int> from = whole(a);
            const std::optional<int> to = whole(b);
            const std::optional<double> volume = number(vol);
            if (!from || !to || !volume) continue;  // the header
            const auto it = links_of.find({*from, *to});
            if (it == links_of.end()) continue;
            // k is a reference into the map, so its increment lasts to the next line. Two links
            // 3-4 take the first and second "3 4" line in turn, and a third such line is dropped.
            size_t& k = next[{*from, *to}];
            if (k < it->second.size()) c.best_flow[it->second[k++]] = *volume;
        }
    }
    return c;
}

void TntpReader::write_flows(std::ostream& out, const knotwork::AssignmentNetwork& n, const std::vector<double>& volume,
                             const std::vector<double>& time) {
    out << "From \tTo \tVolume \tCost \n";
    // 17 significant digits let a double be read back exactly. The precision stays set on the
    // caller's stream.
    out.precision(17);
    const auto at = [](const std::vector<double>& v, size_t l) { return l < v.size() ? v[l] : std::nan(""); };
    for (size_t l = 0; l < n.link_count(); ++l) {
        out << n.tail[l] + 1 << " \t" << n.head[l] + 1 << " \t" << at(volume, l) << " \t" << at(time, l) << " \n";
    }
}

}  // namespace quarrow::testing
