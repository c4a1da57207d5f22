execute as @a[tag=!zk_welcomed] run function zarnek_dispatch:welcome
execute as @a[scores={zk_order=1..}] run function zarnek_dispatch:order
scoreboard players enable @a zk_order
