#include "catalogue/id_lists.h"

#include "catalogue/bus_table.h"

IdListFacts ListFacts(DeviceKind kind)
{
    const BusRow& bus = BusOf(kind);
    return {bus.shownName, bus.listVersion, bus.listDate, *bus.vendorCount, *bus.deviceCount};
}

std::string ListVersionText(DeviceKind kind)
{
    const IdListFacts facts = ListFacts(kind);
    return std::string(facts.bus) + " " + facts.version + " (" + facts.date + ")";
}
