// The model of a random object graph that the collector tests change while
// the collector runs: node ids, each with the ids in its slots (-1 none),
// node 0 the root.
#ifndef GC_GRAPH_MODEL_H
#define GC_GRAPH_MODEL_H

#include <vector>

// Which nodes the root reaches, by id.
inline std::vector<char> model_reachable(const std::vector<std::vector<int>> &edges)
{
    std::vector<char> seen(edges.size(), 0);
    std::vector<int> stack{0};
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        if (seen[n])
            continue;
        seen[n] = 1;
        for (int e : edges[n])
            if (e >= 0)
                stack.push_back(e);
    }
    return seen;
}

#endif
