#pragma once
// Reader of the TNTP test-network format (for tests and benchmarks only):
// `<name>_net.tntp`, `<name>_trips.tntp` and optionally `<name>_flow.tntp` in
// one folder, read into an AssignmentNetwork with one class.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "knotwork/assignment_network.hpp"

namespace quarrow::testing {

class TntpReader {
public:
    struct Case {
        std::string name;
        knotwork::AssignmentNetwork network;
        // From the flow file, per link of the network (empty without one).
        std::vector<double> best_flow;
        std::string error;  // why the folder could not be read
    };

    // The shared data folder that tests and benchmarks read (the one beside
    // the repository), or an empty path when it is absent.
    static std::filesystem::path data_dir() {
#ifdef QUARROW_SHARED_DATA
        const std::filesystem::path dir = QUARROW_SHARED_DATA;
        if (std::filesystem::is_directory(dir)) return dir;
#endif
        return {};
    }

    // Reads <folder>/<stem>_net.tntp and _trips.tntp (and _flow.tntp when
    // present); the stem is the folder's name unless given.
    static Case read(const std::filesystem::path& folder, std::string stem = {}) {
        Case c;
        if (stem.empty()) stem = folder.filename().string();
        if (stem.empty()) stem = folder.parent_path().filename().string();
        c.name = stem;
        const auto net_file = folder / (stem + "_net.tntp");
        const auto trips_file = folder / (stem + "_trips.tntp");
        std::ifstream net(net_file);
        std::ifstream trips(trips_file);
        if (!net || !trips) {
            c.error = "no " + net_file.string() + " or " + trips_file.string();
            return c;
        }
        std::map<std::string, std::string> meta;
        std::string body = read_metadata(net, meta);
        const int nodes = std::atoi(meta["NUMBER OF NODES"].c_str());
        const int first_thru = meta.count("FIRST THRU NODE") ? std::atoi(meta["FIRST THRU NODE"].c_str()) : 1;
        knotwork::AssignmentNetwork& n = c.network;
        n.node_count = nodes;
        n.pce = {1.0};
        n.no_through.assign(static_cast<size_t>(nodes), 0);
        for (int i = 1; i < first_thru && i <= nodes; ++i) n.no_through[static_cast<size_t>(i - 1)] = 1;
        std::map<std::pair<int, int>, size_t> link_of;
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);) {
            if (line.find('~') != std::string::npos) continue;
            std::istringstream in(line);
            int from = 0, to = 0;
            double cap = 0, length = 0, t0 = 0, b = 0, power = 0;
            if (!(in >> from >> to >> cap >> length >> t0 >> b >> power)) continue;
            const int32_t l = n.add_link(from - 1, to - 1, t0, cap);
            n.alpha[static_cast<size_t>(l)] = b;
            n.beta[static_cast<size_t>(l)] = power;
            link_of[{from, to}] = static_cast<size_t>(l);
        }
        std::map<std::string, std::string> trip_meta;
        body = read_metadata(trips, trip_meta);
        std::istringstream tin(body);
        int origin = 0;
        for (std::string word; tin >> word;) {
            if (word == "Origin") {
                tin >> origin;
                continue;
            }
            // "dest : rate;" with the separators possibly glued to the numbers.
            std::string colon, rate;
            tin >> colon;
            if (colon != ":") {
                rate = colon.substr(colon.find(':') + 1);
            } else {
                tin >> rate;
            }
            const int dest = std::atoi(word.c_str());
            const double r = std::strtod(rate.c_str(), nullptr);
            if (dest > 0 && r > 0.0 && dest != origin) n.add_demand(origin - 1, dest - 1, 0, r);
        }
        std::ifstream flow(folder / (stem + "_flow.tntp"));
        if (flow) {
            c.best_flow.assign(n.link_count(), 0.0);
            std::string header;
            std::getline(flow, header);
            int from = 0, to = 0;
            double volume = 0, cost = 0;
            while (flow >> from >> to >> volume >> cost) {
                const auto it = link_of.find({from, to});
                if (it != link_of.end()) c.best_flow[it->second] = volume;
            }
        }
        return c;
    }

    // The link flows in the flow-file layout: "From To Volume Cost" lines.
    static void write_flows(std::ostream& out, const knotwork::AssignmentNetwork& n,
                            const std::vector<double>& volume, const std::vector<double>& time) {
        out << "From \tTo \tVolume \tCost \n";
        out.precision(17);
        for (size_t l = 0; l < n.link_count(); ++l) {
            out << n.tail[l] + 1 << " \t" << n.head[l] + 1 << " \t" << volume[l] << " \t" << time[l] << " \n";
        }
    }

private:
    // Reads the "<KEY> value" lines up to <END OF METADATA>; answers the rest.
    static std::string read_metadata(std::istream& in, std::map<std::string, std::string>& meta) {
        std::string line;
        while (std::getline(in, line)) {
            const size_t open = line.find('<');
            const size_t close = line.find('>');
            if (open == std::string::npos || close == std::string::npos) continue;
            const std::string key = line.substr(open + 1, close - open - 1);
            if (key == "END OF METADATA") break;
            meta[key] = line.substr(close + 1);
        }
        std::stringstream rest;
        rest << in.rdbuf();
        return rest.str();
    }
};

}  // namespace quarrow::testing
