#pragma once

// Per-contact state of an injected touch contact.
enum TouchContactState
{
    tcsIN_CONTACT = 100, // down or updated in contact
    tcsLIFTING = 102,    // smoothed lift half done
    tcsIDLE = 103,       // up, or never down
};

// The action of an emulated mouse event and of a pen message to the partner window.
enum PenAction
{
    paMOVE = 10,
    paRIGHT_CLICK = 30,
    paDOWN = 50,
    paUP = 60,
    paCLICK = 70,
};

// Output modes of the injector.
enum InjectorMode
{
    imSMOOTHED = 1, // positions pass the contact's CurveFilter
    imRAW = 2,
};
