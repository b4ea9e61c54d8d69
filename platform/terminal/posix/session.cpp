/*
 * Defines the one session whose state every part of the console shares.
 */
#include "session.h"

Session session;
