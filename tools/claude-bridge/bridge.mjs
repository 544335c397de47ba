#!/usr/bin/env node
// placeholder until the agent lands
