#pragma once
// Connects the path rules to the mount table: a drive root is a mount root of
// the mount table in force. Called once at start, before any path is split.

void f_platform_init();
