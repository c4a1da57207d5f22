"""The benchmark harness: starts the launcher and its peers, measures, and prints the table."""
