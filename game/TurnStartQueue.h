// The events played at the start of a side's turn. For now the queue is always empty.
#pragma once

class TeamList;

class TurnStartQueue
{
public:
    virtual ~TurnStartQueue() = default;
    // Fills the queue with the current team's turn-start events; their number.
    virtual int BuildTurnStartEvents(TeamList& list)
    {
        (void)list;
        return 0;
    }
    // One fixed step of the queue; true when it is done.
    virtual bool Step() { return true; }
};
