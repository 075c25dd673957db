#pragma once
// Reader of the TNTP test-network format (for tests and benchmarks only): a
// folder with one `*_net.tntp`, one `*_trips.tntp` and optionally one
// `*_flow.tntp`, read into an AssignmentNetwork with one class.
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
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
        // The metadata of the network and the trip files ("NUMBER OF
        // NODES" -> "416"), values trimmed.
        std::map<std::string, std::string> net_meta, trip_meta;
        double toll_factor = 0.0;
        double distance_factor = 0.0;
        double total_demand = 0.0;  // the trips read, summed
        std::string error;          // why the folder could not be read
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

    // Reads the folder's files: <stem>_net.tntp, _trips.tntp and _flow.tntp
    // when a stem is given, else the files with those endings whatever their
    // prefix (the folder's name first when several have one).
    //
    // Links: "from to capacity length free_time b power [speed toll type] ;",
    // their cost time + toll factor x toll + distance factor x length (the
    // metadata's <TOLL FACTOR> and <DISTANCE FACTOR>, 0 when absent). Trips:
    // "Origin o" and "d : rate ;" pairs in any spacing, any number to a line.
    // "~" starts a comment anywhere. Nodes below <FIRST THRU NODE> are zones
    // that no route passes through.
    static Case read(const std::filesystem::path& folder, std::string stem = {});

    // The link flows in the flow-file layout: "From To Volume Cost" lines
    // (volume and time per link of the network; missing entries are
    // written as nan).
    static void write_flows(std::ostream& out, const knotwork::AssignmentNetwork& n,
                            const std::vector<double>& volume, const std::vector<double>& time);
};

}  // namespace quarrow::testing
