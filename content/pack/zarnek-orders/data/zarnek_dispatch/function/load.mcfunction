scoreboard objectives add zk_order trigger
scoreboard objectives add zk_stock dummy
